/*
 * Walks a project and turns each hosted instrument, and each hosted insert that has kept data,
 * into one row for the report. Instruments and inserts both end in add, which reads the plug-in's
 * kept JSON record, makes its three numbers readable and asks the caller's look-up for the
 * installed version. No state is held between calls, and the order of the walk is the order of the
 * rows.
 */
#include "care/report_plugins.hpp"

#include "care/report.hpp"
#include "fx/insert.hpp"
#include "instruments/common/instrument.hpp"
#include "json/value.hpp"
#include "model/model.hpp"

namespace report {

namespace {

// A missing field or one of another kind gives an empty string, so an incomplete record still
// yields a row.
std::string text_of(const json::Value* v) {
    return v && v->kind == json::Value::Kind::String ? v->text : std::string();
}

// A hosted plug-in's record as kept: "code", "name", "maker" then "uid",
// "state" and "uri" (by key, or by position in the array form).
void add(std::vector<Plugin>& out, const json::Value& record, std::string place, const VersionOf& version_of) {
    PluginCode c;
    // Slots the record does not fill stay 0, and items past the third are ignored.
    if (const json::Value* code = json::field(&record, "code", 0); code && code->kind == json::Value::Kind::Array)
        for (std::size_t i = 0; i < c.code.size() && i < code->items.size(); ++i)
            if (const auto n = json::whole_number(&code->items[i], UINT32_MAX)) c.code[i] = std::uint32_t(*n);
    c.uri = text_of(json::field(&record, "uri", 5));
    Plugin p;
    p.name = text_of(json::field(&record, "name", 1));
    p.maker = text_of(json::field(&record, "maker", 2));
    p.code = fourcc(c.code[0]) + " " + fourcc(c.code[1]) + " " + fourcc(c.code[2]);
    // Calling an empty std::function would throw, so without a look-up the row reads "not
    // installed".
    const std::optional<std::string> v = version_of ? version_of(c) : std::nullopt;
    p.version = v ? *v : "not installed";
    p.place = std::move(place);
    out.push_back(std::move(p));
}

void add_inserts(std::vector<Plugin>& out, const std::vector<insert::Insert>& inserts, const std::string& place,
                 const VersionOf& version_of) {
    for (const insert::Insert& ins : inserts)
        if (ins.fx.hosted())
            if (const json::Tagged* kept = ins.fx.kept_data()) add(out, kept->settings, place, version_of);
}

}  // namespace

std::vector<Plugin> plugins(const model::Project& project, const VersionOf& version_of) {
    std::vector<Plugin> out;
    for (const model::Track& t : project.tracks) {
        if (t.instrument && t.instrument->hosted())
            add(out, t.instrument->data.settings, "instrument on " + t.name, version_of);
        add_inserts(out, t.ch.inserts, "effect on " + t.name, version_of);
    }
    for (const model::Bus& b : project.buses) add_inserts(out, b.ch.inserts, "effect on bus " + b.name, version_of);
    add_inserts(out, project.master.inserts, "effect on master", version_of);
    return out;
}

}  // namespace report
