/*
 * Publishes one service through the Avahi client library. `announce` builds the object and opens
 * it; from then on the library's poll thread drives it: a running client leads to `publish`, and a
 * name collision in the group leads to a new name and `publish` again. The registration fields are
 * shared with that thread, so the owner touches them only while the poll is locked, stopped or not
 * yet started.
 */
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include "platform/dnssd/dnssd.hpp"

namespace platform::dnssd {

namespace {

// Gives null both for empty text and for bytes that do not parse. The four bytes `\x03a=b` give
// the one entry `a=b`.
AvahiStringList* txt_list(const std::string& txt) {
    AvahiStringList* l = nullptr;
    if (!txt.empty() && avahi_string_list_parse(txt.data(), txt.size(), &l) != 0) return nullptr;
    return l;
}

class AvahiService final : public Service {
public:
    AvahiService(std::string type, std::uint16_t port, const std::string& txt)
        : type_(std::move(type)), port_(port), txt_(txt_list(txt)) {}

    ~AvahiService() override {
        // Stopping the thread first means no callback can run on members that are being freed; the
        // poll outlives the client because the client's watches hang on it.
        if (poll_ != nullptr) avahi_threaded_poll_stop(poll_);
        // Freeing the client frees its entry groups, which withdraws them.
        if (client_ != nullptr) avahi_client_free(client_);
        if (poll_ != nullptr) avahi_threaded_poll_free(poll_);
        avahi_string_list_free(txt_);
        avahi_free(name_);
    }

    bool open(int& error) {
        poll_ = avahi_threaded_poll_new();
        if (poll_ == nullptr) {
            error = AVAHI_ERR_NO_MEMORY;
            return false;
        }
        // `on_client` may already run inside this call, before `client_` is set, so the callbacks
        // work with the client they are handed.
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), on_client, this, &error);
        if (client_ == nullptr) return false;
        if (avahi_threaded_poll_start(poll_) < 0) {
            error = AVAHI_ERR_FAILURE;
            return false;
        }
        return true;
    }

    void update_txt(const std::string& txt) override {
        avahi_threaded_poll_lock(poll_);
        avahi_string_list_free(txt_);
        txt_ = txt_list(txt);
        // An empty group has nothing to update; the next `publish` picks up the new `txt_`.
        if (group_ != nullptr && !avahi_entry_group_is_empty(group_))
            avahi_entry_group_update_service_txt_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                        name_, type_.c_str(), nullptr, txt_);
        avahi_threaded_poll_unlock(poll_);
    }

private:
    // The client's thread (or the caller of avahi_client_new).
    static void on_client(AvahiClient* c, AvahiClientState state, void* self) {
        auto* s = static_cast<AvahiService*>(self);
        if (state == AVAHI_CLIENT_S_RUNNING) s->publish(c);
        else if ((state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) && s->group_ != nullptr)
            avahi_entry_group_reset(s->group_);
    }

    static void on_group(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
        auto* s = static_cast<AvahiService*>(self);
        if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
        // Another machine has the name: take the next one the library offers.
        char* next = avahi_alternative_service_name(s->name_);
        // The new name is derived from the old, which is therefore freed only now; `studio`
        // becomes `studio #2`.
        avahi_free(s->name_);
        s->name_ = next;
        // The reset empties the group; without it `publish` would return early.
        avahi_entry_group_reset(g);
        s->publish(avahi_entry_group_get_client(g));
    }

    void publish(AvahiClient* c) {
        if (name_ == nullptr) name_ = avahi_strdup(avahi_client_get_host_name(c));
        if (group_ == nullptr) group_ = avahi_entry_group_new(c, on_group, this);
        // A group that has entries is left alone, so a repeated running state adds nothing twice.
        if (group_ == nullptr || !avahi_entry_group_is_empty(group_)) return;
        if (avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_,
                                                 type_.c_str(), nullptr, nullptr, port_, txt_) == 0)
            avahi_entry_group_commit(group_);
    }

    std::string type_;
    std::uint16_t port_;
    AvahiStringList* txt_;
    char* name_ = nullptr;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> announce(const std::string& type, std::uint16_t port, const std::string& txt, int& error) {
    error = 0;
    auto s = std::make_unique<AvahiService>(type, port, txt);
    // On failure the destructor frees whatever `open` had set up.
    if (!s->open(error)) return nullptr;
    return s;
}

}  // namespace platform::dnssd
