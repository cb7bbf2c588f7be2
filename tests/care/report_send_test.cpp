/*
 * Tests the whole life of a problem report: offering it after trouble, filling in the dialog,
 * building and packing the record, then previewing, saving or uploading it. The fixture tests
 * write a crash log under the data folder, which the report code reads back as events. start_send
 * only begins an upload; the dialog must then be polled until it ends before sent or error can be
 * checked. A local HTTP server keeps each request, so tests can unpack the parts and compare them
 * with the dialog. The log and reported-until.txt are shared state: the second holds the stamp up
 * to which events count as dealt with.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "care/diag.hpp"
#include "care/report_send.hpp"
#include "care_fixture.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "support/http_server.hpp"

namespace report_send_test {

// Makes an entry in the layout the event reader expects: a stamped header line, the message on its
// own line, one frame of the program and a blank line. The message line is what later appears as
// the event's summary.
std::string panic_entry(const std::string& stamp, const std::string& msg) {
    return "[" + stamp + "] v0.9.8 PANIC in thread 'main': panicked at src/app/app.cpp:10:5:\n" + msg +
           "\n   0: app::App::update()  [tundrel +0x20]\n\n";
}

json::Value parse(const std::string& text) {
    json::Value v;
    json::In in(text);
    json::json_read(in, v);
    in.finish();
    return v;
}

// Polls the dialog until its upload has ended (at most 20 s).
void wait_for_upload(report::Dialog& d) {
    // Polling comes before the sleep, so a finished upload costs no wait; 2000 rounds of 10 ms
    // make the 20 s. Nothing is asserted when time runs out, so an upload still running shows up
    // in the caller's checks on sent and error.
    for (int i = 0; i < 2000 && report::poll(d); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class ReportSend : public CareDir {
protected:
    void write_log(const std::string& text) {
        std::filesystem::create_directories(data() / "logs");
        // The stream is a temporary, so the file is closed when the statement ends and can be read
        // at once. It replaces an earlier log; a test that wants to add entries must open the file
        // for appending itself.
        std::ofstream(data() / "logs" / "crash.log", std::ios::binary) << text;
    }
    std::string log_text() { return slurp(data() / "logs" / "crash.log"); }
};

}  // namespace report_send_test

using namespace report_send_test;

TEST(ReportId, FormAndAlphabet) {
    for (std::uint64_t seed : {1ull, 2ull, 0xDEADBEEFull, 123456789123456789ull}) {
        const std::string id = report::make_id("261217", seed);
        ASSERT_EQ(id.size(), 16u) << id;
        EXPECT_EQ(id.substr(0, 11), "TDL-261217-");
        // The prefix takes 4 + 6 + 1 = 11 characters, which leaves five drawn from the seed. I, O,
        // 0 and 1 must not occur there because they are easily mistaken for one another when read
        // aloud or copied.
        for (char c : id.substr(11)) EXPECT_EQ(std::string("IO01").find(c), std::string::npos) << id;
    }
    EXPECT_EQ(report::make_id("2612", 7).substr(0, 11), "TDL-000000-") << "a date of other than six characters";
    EXPECT_EQ(report::Dialog::make(std::nullopt).id.size(), 16u);
}

TEST(ReportDialog, SendNeedsADescriptionOrAnEvent) {
    report::Dialog d = report::Dialog::make(std::nullopt);
    EXPECT_FALSE(d.can_send());
    d.what = " \n\t ";
    EXPECT_FALSE(d.can_send()) << "blank text";
    d.what = " x";
    EXPECT_TRUE(d.can_send());
    d.what.clear();
    // An event stands in for the description, even a default one with no fields set, so a report
    // after a crash can go out without typed text.
    d.event = report::Event{};
    EXPECT_TRUE(d.can_send());
    // These are the defaults of a new dialog: the project is the one part the user has to tick.
    EXPECT_TRUE(d.include_logs && d.include_system && d.include_plugins);
    EXPECT_FALSE(d.include_project);
}

// Success needs both exit status 0 and the exact body, so status 22 fails despite an ok body, and
// so does the body with a space after the colon. On failure a textual error field is preferred, as
// in "Report too large"; a number such as 42 does not qualify and the body is shown as it came.
// Curl's trimmed error text serves when it has something to say, and a fixed sentence is used when
// nothing else is left.
TEST(ReportAnswer, SuccessFailureAndMessages) {
    struct Case {
        int status;
        std::string out, err;
        bool ok;
        std::string message;
    } cases[] = {
        {0, "{\"ok\":true}", "", true, ""},
        {22, "{\"ok\":true}", "curl: (22) The requested URL returned error: 500", false,
         "curl: (22) The requested URL returned error: 500"},
        {0, "{\"ok\": true}", "", false, "no answer from the server"},
        {0, "{\"error\":\"Report too large\"}", "", false, "Report too large"},
        {0, "<html>\"error\"</html>", "", false, "<html>\"error\"</html>"},
        {0, "{\"error\":42}", "", false, "{\"error\":42}"},
        {7, "", "  curl: (7) Failed to connect  \n", false, "curl: (7) Failed to connect"},
        {7, "", "", false, "no answer from the server"},
    };
    for (const auto& c : cases) {
        const auto r = report::read_answer(c.status, c.out, c.err);
        EXPECT_EQ(r.ok, c.ok) << c.out;
        EXPECT_EQ(r.message, c.message) << c.out;
    }
}

TEST(ReportAddress, OnlyWebAddressesAndLocalOnes) {
    EXPECT_TRUE(report::web_address("https://reports.example/report/"));
    EXPECT_TRUE(report::web_address("http://127.0.0.1:8080/report/"));
    // The address ends up among curl's arguments, where a leading dash would be read as an option.
    // A bare scheme without a host and a blank inside the address are refused too.
    for (const char* bad : {"", "-o/tmp/x", "file:///etc/passwd", "https://", "http://a b", "ftp://x/"})
        EXPECT_FALSE(report::web_address(bad)) << bad;
    EXPECT_TRUE(report::local_address("http://127.0.0.1:80/r"));
    EXPECT_TRUE(report::local_address("http://localhost/r"));
    EXPECT_TRUE(report::local_address("http://[::1]:9/r"));
    // The host must be the loopback address as a whole; a longer name that merely begins with it
    // is a remote one.
    EXPECT_FALSE(report::local_address("http://127.0.0.1.example.com/r"));
    EXPECT_FALSE(report::local_address("https://reports.example/"));
}

TEST_F(ReportSend, RecordHoldsTheNewestEventsAndLeavesOutUntickedParts) {
    std::string log;
    for (int i = 0; i < 100; ++i) {
        char stamp[32];
        // Stamps rise with i, so the newest entry stands last in the log: i = 99 gives 10:01:39.
        std::snprintf(stamp, sizeof stamp, "2025-03-14 10:%02d:%02d", i / 60, i % 60);
        log += panic_entry(stamp, "boom " + std::to_string(i) + " in " + std::getenv("HOME") + "/Music");
    }
    write_log(log);
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "  opened the mixer  ";
    report::Facts f;
    f.tracks = 5;
    f.sample_rate = 48000;
    f.plugins = {{"Surge", "Vendor", "aumu lv2? ABCD", "0.1.2", "instrument on Lead"}};
    const json::Value r = report::build(d, f);
    EXPECT_EQ(r.find("what")->text, "opened the mixer");
    // Without an event the key is still written, with null as its value.
    EXPECT_EQ(r.find("after")->kind, json::Value::Kind::Null);
    const json::Value* events = r.find("events");
    ASSERT_TRUE(events);
    // Of the 100 events the newest 20 are kept, numbers 99 down to 80, in the reverse of the log's
    // order.
    ASSERT_EQ(events->items.size(), 20u);
    EXPECT_EQ(events->items[0].find("summary")->text, "boom 99 in ~/Music") << "newest first, home folder taken out";
    EXPECT_EQ(events->items[19].find("summary")->text, "boom 80 in ~/Music");
    EXPECT_EQ(r.find("system")->find("tracks")->text, "5");
    const json::Value& plugin = r.find("plugins")->items.at(0);
    // The exact count makes a field added to the plugin record fail here until its check is
    // written too.
    ASSERT_EQ(plugin.members.size(), 5u);
    EXPECT_EQ(plugin.find("name")->text, "Surge");
    EXPECT_EQ(plugin.find("maker")->text, "Vendor");
    EXPECT_EQ(plugin.find("code")->text, "aumu lv2? ABCD");
    EXPECT_EQ(plugin.find("version")->text, "0.1.2");
    EXPECT_EQ(plugin.find("place")->text, "instrument on Lead");
    // every object of the text has its keys in byte order
    const std::string text = report::to_text(r, false);
    EXPECT_LT(text.find("\"after\""), text.find("\"app_version\""));
    EXPECT_LT(text.find("\"app_version\""), text.find("\"created\""));
    // A missing key would give npos, which is larger than any size, so this only proves that the
    // key is there.
    EXPECT_LT(text.find("\"what\""), text.size());

    // An unticked part loses its keys altogether rather than carrying null, so find returns
    // nullptr. The e-mail key belongs to no tick box and stays even when no address was typed.
    d.include_logs = d.include_system = d.include_plugins = false;
    const json::Value bare = report::build(d, f);
    for (const char* key : {"events", "log_tail", "samples", "native_crashes", "system", "plugins"})
        EXPECT_EQ(bare.find(key), nullptr) << key;
    EXPECT_NE(bare.find("email"), nullptr);
}

TEST_F(ReportSend, LogTailIsCutAtACharacterBoundary) {
    std::string log = panic_entry("2025-03-14 10:00:00", "x");
    // the last 65,536 bytes begin inside the é
    log += std::string(70000, 'a') + "\xC3\xA9" + std::string(65535, 'b');
    write_log(log);
    report::Dialog d = report::Dialog::make(std::nullopt);
    // The 65,535 b's leave room for one more byte in the tail, the second byte of the é. That byte
    // cannot begin a UTF-8 character, so the result is one byte shorter than the limit.
    const std::string tail_text = report::build(d, {}).find("log_tail")->text;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 64 KiB; the size
    // is enough to see where the cut fell.
    EXPECT_TRUE(tail_text == std::string(65535, 'b')) << "the é split by the cut is dropped whole; " << tail_text.size();
}

TEST_F(ReportSend, UploadToALocalServerCarriesTheCompressedRecord) {
    write_log(panic_entry("2025-03-14 10:00:00", "first") + panic_entry("2025-03-14 11:00:00", "second"));
    testsupport::HttpServer server(200, "{\"ok\":true}");
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "my secret steps";
    d.email = "ann@example.org";
    d.include_project = true;
    report::Facts f;
    f.project_json = "{\"name\":\"Song\"}";
    report::start_send(d, f, server.url());
    // The flag must be set by the time start_send returns, before the first poll.
    ASSERT_TRUE(d.sending);
    wait_for_upload(d);
    EXPECT_TRUE(d.sent) << d.error.value_or("");
    EXPECT_FALSE(d.error.has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].head.find("User-Agent: TundrelStudioPro/0.9.8"), std::string::npos);
    const auto parts = testsupport::HttpServer::parts(requests[0]);
    // The order is fixed: id, version, report, and the project last because it is optional. The
    // first two are plain text, the others compressed.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], (std::pair<std::string, std::string>{"id", d.id}));
    EXPECT_EQ(parts[1], (std::pair<std::string, std::string>{"version", "0.9.8"}));
    EXPECT_EQ(parts[2].first, "report");
    EXPECT_EQ(parts[3].first, "project");
    const auto record = report::inflate(parts[2].second);
    ASSERT_TRUE(record);
    const json::Value r = parse(*record);
    EXPECT_EQ(r.find("id")->text, d.id);
    EXPECT_EQ(r.find("what")->text, "my secret steps");
    EXPECT_EQ(r.find("events")->items.size(), 2u);
    // The project text comes back byte for byte, not parsed and written anew.
    EXPECT_EQ(report::inflate(parts[3].second).value_or(""), "{\"name\":\"Song\"}");

    // the upload is noted by its id only; nothing the user typed is logged
    EXPECT_EQ(slurp(data() / "logs" / "reported-until.txt"), "2025-03-14 11:00:00");
    // Read after the upload, since the note about it is added to the same crash.log that the test
    // wrote.
    const std::string log = log_text();
    EXPECT_NE(log.find("Report " + d.id + " sent"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("ann@example.org"), std::string::npos);
    // the upload's own folder is gone
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_NE(e.path().filename().string().rfind("tdl-report-" + d.id, 0), 0u) << e.path();
}

TEST_F(ReportSend, AFailedUploadKeepsTheReport) {
    write_log(panic_entry("2025-03-14 10:00:00", "first"));
    // The first case answers with HTTP 200 and still counts as failed, because the body decides.
    // The second shows that the server's own words survive an HTTP error status.
    struct Case {
        int status;
        std::string answer;
        std::string message;
    } cases[] = {{200, "{\"error\":\"The report server is full\"}", "The report server is full"},
                 {403, "{\"error\":\"Forbidden\"}", "Forbidden"}};
    for (const auto& c : cases) {
        testsupport::HttpServer server(c.status, c.answer);
        report::Dialog d = report::Dialog::make(std::nullopt);
        d.what = "steps";
        d.email = "ann@example.org";
        // Set away from its default, so a dialog rebuilt after the failure would be noticed below.
        d.include_plugins = false;
        report::start_send(d, {}, server.url());
        wait_for_upload(d);
        EXPECT_FALSE(d.sent);
        EXPECT_EQ(d.error.value_or(""), c.message);
        EXPECT_EQ(d.what, "steps");
        EXPECT_EQ(d.email, "ann@example.org");
        EXPECT_FALSE(d.include_plugins);
        EXPECT_FALSE(std::filesystem::exists(data() / "logs" / "reported-until.txt")) << "not dealt with yet";
        // a second try reaches the server again with the same report
        report::start_send(d, {}, server.url());
        EXPECT_FALSE(d.error.has_value()) << "cleared while it sends again";
        wait_for_upload(d);
        // Each case has its own server, so the count is exactly the first try and the second.
        EXPECT_EQ(server.requests().size(), 2u);
    }
    // nobody listening: curl's own words
    int port = 0;
    {
        // Binds a port and gives it up at the closing brace, which yields a number that nobody
        // should be listening on.
        testsupport::HttpServer gone(200, "");
        // The scheme, the loopback address and the colon take 7 + 9 + 1 = 17 characters; stoi then
        // reads the port and stops at the slash of the path.
        port = std::stoi(gone.url().substr(17));
    }
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "steps";
    report::start_send(d, {}, "http://127.0.0.1:" + std::to_string(port) + "/report/");
    wait_for_upload(d);
    EXPECT_FALSE(d.sent);
    EXPECT_NE(d.error.value_or("").find("curl"), std::string::npos) << d.error.value_or("");
    EXPECT_EQ(d.what, "steps");
}

TEST_F(ReportSend, NoUploadToAnAddressThatIsNoWebAddress) {
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "x";
    // Curl would take this text as its option to write the answer to a file, so the missing file
    // checked at the end shows that it never got that far.
    report::start_send(d, {}, "-o/tmp/tdl-report-owned");
    wait_for_upload(d);
    EXPECT_FALSE(d.sent);
    EXPECT_NE(d.error.value_or("").find("not a web address"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("/tmp/tdl-report-owned"));
}

TEST_F(ReportSend, ALargeProjectIsLeftOutWithANotice) {
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.include_project = true;
    d.include_logs = d.include_system = d.include_plugins = false;
    report::Facts f;
    // random digits compress to well over 6 MiB
    std::string big = "\"";
    // A xorshift generator with a fixed start value: the digits hardly repeat, so they compress
    // poorly, yet each run produces the same text. The quotes around them make the whole a valid
    // JSON string.
    std::uint64_t x = 88172645463325252ull;
    while (big.size() < (std::size_t{14} << 20)) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        big.push_back(static_cast<char>('0' + x % 10));
    }
    f.project_json = big + "\"";
    const auto p = report::package(d, f);
    EXPECT_FALSE(p.project.has_value());
    EXPECT_EQ(p.notice.value_or(""), "the project is too large to send, so it was left out");
    // Only the project's text changes between the two calls, so size alone decides whether it is
    // left out.
    f.project_json = "{}";
    const auto small = report::package(d, f);
    EXPECT_TRUE(small.project.has_value());
    EXPECT_FALSE(small.notice.has_value());
}

TEST_F(ReportSend, SavedReportHoldsTheProjectAndReplacesTheFileWhole) {
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "saved steps";
    d.include_project = true;
    report::Facts f;
    f.project_json = "{\"name\":\"Song\",\"tracks\":[]}";
    const auto path = root_ / "out" / (d.id + ".json");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "old text";
    // An empty string means success; otherwise save returns the reason as text.
    EXPECT_EQ(report::save(d, f, path.string()), "");
    const json::Value r = parse(slurp(path));
    EXPECT_EQ(r.find("what")->text, "saved steps");
    // The project is embedded as a JSON object, not as a quoted string, so its members can be
    // reached directly.
    EXPECT_EQ(r.find("project")->find("name")->text, "Song");
    EXPECT_NE(slurp(path).find("\n  \""), std::string::npos) << "indented by two spaces";
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++files, (void)e;
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";
    // The missing folders are not created; the save reports an error instead.
    EXPECT_NE(report::save(d, f, (root_ / "no" / "such" / "folder" / "r.json").string()), "");
}

TEST_F(ReportSend, PreviewIsAViewThatSendingNeverReads) {
    testsupport::HttpServer server(200, "{\"ok\":true}");
    report::Dialog d = report::Dialog::make(std::nullopt);
    d.what = "real text";
    report::show_preview(d, {});
    ASSERT_TRUE(d.preview);
    EXPECT_NE(d.preview->find("\"what\": \"real text\""), std::string::npos);
    *d.preview = "edited in the preview";
    report::start_send(d, {}, server.url());
    wait_for_upload(d);
    // Must hold before the request is taken apart, since at(0) throws when nothing arrived.
    ASSERT_TRUE(d.sent);
    const auto parts = testsupport::HttpServer::parts(server.requests().at(0));
    EXPECT_EQ(parse(*report::inflate(parts.at(2).second)).find("what")->text, "real text");
    report::show_preview(d, {});
    EXPECT_NE(d.preview->find("real text"), std::string::npos) << "shown again, the edit is gone";
}

TEST_F(ReportSend, OfferSkipsSlowAndSeenTrouble) {
    EXPECT_FALSE(report::offer(true)) << "no log";
    // The slow-drawing entry is newer than the panic, so offer has to look past the newest event
    // to find one worth asking about.
    write_log(panic_entry("2025-03-14 10:00:00", "old crash") +
              "[2025-03-14 10:05:00] v0.9.8 Frames are drawing slowly (worst 900 ms apart, 1 window(s) open); sampling "
              "the threads to nothing.txt\n");
    auto e = report::offer(true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, "panic");
    EXPECT_EQ(e->stamp, "2025-03-14 10:00:00");
    report::mark_seen();
    EXPECT_EQ(slurp(data() / "logs" / "reported-until.txt"), "2025-03-14 10:05:00") << "the newest event, slow or not";
    EXPECT_FALSE(report::offer(true)) << "the same crash is never offered twice";
    // a newer crash is offered; with prompts off it is marked seen silently
    std::ofstream(data() / "logs" / "crash.log", std::ios::app) << panic_entry("2025-03-15 09:00:00", "new crash");
    ASSERT_TRUE(report::offer(true));
    // Returns nothing but still moves the mark to the new crash, so turning prompts on again does
    // not bring up old trouble.
    EXPECT_FALSE(report::offer(false));
    EXPECT_EQ(slurp(data() / "logs" / "reported-until.txt"), "2025-03-15 09:00:00");
    EXPECT_FALSE(report::offer(true));
}

TEST_F(ReportSend, OpeningReplacesTheDialog) {
    report::open(std::nullopt);
    {
        // The inner scope releases the lock before the next open, which replaces the same shared
        // value.
        std::lock_guard l(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value);
        report::DIALOG.value->what = "unsent";
    }
    report::Event e;
    e.kind = "hang";
    report::open(e);
    std::lock_guard l(report::DIALOG.lock);
    EXPECT_EQ(report::DIALOG.value->what, "");
    EXPECT_EQ(report::DIALOG.value->event->kind, "hang");
    // DIALOG is global and outlives the test, so it is emptied here to keep the open dialog from
    // leaking into later tests.
    report::DIALOG.value.reset();
}
