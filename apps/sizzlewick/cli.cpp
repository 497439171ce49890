// The option table of `sizzlewick`: every command's options, declared once each with its help
// text (CLI11; this is the one file that includes it). Options shared by several commands are
// declared by one function each and bound to the command's own fields. Any command also reads
// its options from a TOML file (--config FILE: `name = value` per option, the long name without
// its dashes); the command line wins over the file.
#include "apps/sizzlewick/cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "apps/sizzlewick/commands.h"
#include "apps/sizzlewick/economy.h"
#include "apps/sizzlewick/swarm.h"
#include "apps/sizzlewick/view.h"
#include "engine/text.h"

namespace sizzle::player {

namespace {

// Turns an argument list into filled option structs and hands them to the command that runs.
// Building a Table declares the whole CLI11 command tree and binds its options to the structs in
// that Table. ExpandConfig then splices the --config file's entries in front of the typed
// arguments, the root parser runs the option callbacks that write the structs, and CheckPlay or
// CheckView judges combinations of options. Those three steps must keep that order. A refusal
// travels as a CLI::ParseError, which ParseCommand or Main catches and prints or returns as one
// line.
constexpr const char* kVersion = "sizzlewick 1.0";
// Together these give Wrap its default width: 100 - 30 = 70 columns of option help. The Table
// constructor gives kColumn to the formatter too, so help wrapped for one value lines up with the
// column CLI11 prints it in.
constexpr size_t kColumn = 30;  // where option help starts
constexpr size_t kWidth = 100;  // right margin of the help

// Greedy word wrap to `width` columns; explicit newlines stay.
std::string Wrap(const std::string& text, size_t width = kWidth - kColumn) {
    // Works in two levels: the text is split at newlines into paragraphs, and the words of a
    // paragraph are packed into lines that move to `out` when the next word would not fit.
    std::string out, line, word;
    std::istringstream paragraphs(text);
    std::string paragraph;
    bool firstParagraph = true;
    while (std::getline(paragraphs, paragraph)) {
        // The newline goes before a paragraph and not after it, so an empty line in the text
        // survives as an empty paragraph while the result does not end in an extra newline.
        if (!firstParagraph) out += '\n';
        firstParagraph = false;
        std::istringstream words(paragraph);
        line.clear();
        while (words >> word) {
            // The 1 is the space before the word. At width 70, a line of 65 characters takes a
            // word of 4 (65 + 1 + 4 = 70) and breaks before a word of 5. A word longer than the
            // width stays whole on a line of its own, because an empty line is not broken.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                out += line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        // The last line of the paragraph has not reached `out` yet; the loop above writes a line
        // only when a further word overflows it.
        out += line;
    }
    return out;
}

bool ParseDouble(const std::string& text, double* out) {
    return engine::ParseFiniteNumber(text, out);
}

// CLI::ValidationError is a CLI::ParseError whose text is the name, a colon and the reason, so
// throwing it from inside an option callback ends the parse and reaches the handlers in
// ParseCommand and Main. [[noreturn]] lets callers go on after the call as if the check had
// passed.
[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
    throw CLI::ValidationError(name, why);
}

// What a number option takes.
struct Range {
    // Call sites fill the fields by position: {0, true} is any number above 0, {1, false, true,
    // 1000} a whole number from 1 to 1000. Changing the order of the fields changes the meaning of
    // those lists without a compile error in most cases.
    double min = 0;
    bool above = false;  // min itself is not taken
    bool whole = false;
    // Doubles as the mark for "no upper limit worth naming": Wants leaves it out of the message,
    // yet Number still refuses larger values. At 1e9 a value also still fits a 32-bit int, which
    // the cast in Number relies on.
    double max = 1e9;
};

// Words the refusal from the same Range that Number tests, so the two cannot drift apart. {0,
// true} reads "wants a number above 0" and {1, false, true, 365} reads "wants a whole number from
// 1 to 365".
std::string Wants(const Range& r) {
    char buf[64];
    std::string what = r.whole ? "a whole number" : "a number";
    // An upper limit is named first and then hides `above`, so a Range with both would read as if
    // min were accepted. The ranges declared here use one or the other. %g keeps six digits, so a
    // limit of 1000000 prints as 1e+06.
    if (r.max < 1e9)
        std::snprintf(buf, sizeof buf, " from %g to %g", r.min, r.max);
    else if (r.above)
        std::snprintf(buf, sizeof buf, " above %g", r.min);
    else
        std::snprintf(buf, sizeof buf, " of %g or more", r.min);
    return "wants " + what + buf;
}

// Declares a numeric option that arrives as text, so that a bad value is refused in the words of
// Wants and not in CLI11's. The callback runs during the parse, long after this function has
// returned: name and range are captured by value, and `target` must point at something that lives
// until then, as the structs in Table do.
template <class T>
CLI::Option* Number(CLI::App& app, const std::string& name, T* target, Range r, const std::string& help,
                    const std::string& type = "N") {
    return app
        .add_option_function<std::string>(
            name,
            [name, target, r](const std::string& v) {
                double d = 0;
                // Tests run on the double before the cast, so a fraction is refused and not cut
                // off when `whole` is set: 2.5 differs from its floor 2. A value equal to min
                // passes unless `above` is set. The target is written after all tests have passed.
                if (!ParseDouble(v, &d) || d < r.min || (r.above && d <= r.min) || d > r.max ||
                    (r.whole && d != std::floor(d)))
                    Refuse(name, Wants(r) + ", not \"" + v + "\"");
                *target = static_cast<T>(d);
            },
            Wrap(help))
        ->type_name(type);
}

// One of a few words, each standing for a value.
template <class T>
CLI::Option* Choice(CLI::App& app, const std::string& name, T* target,
                    std::vector<std::pair<std::string, T>> words, const std::string& help) {
    // Joins the words for the refusal: two give "watch or skip", five give "auto, bar, table,
    // lines or none". The last word gets " or ", those between get a comma, the first gets
    // nothing.
    std::string names;
    for (size_t i = 0; i < words.size(); ++i)
        names += (i ? (i + 1 == words.size() ? " or " : ", ") : "") + words[i].first;
    return app
        .add_option_function<std::string>(
            name,
            [name, target, words, names](const std::string& v) {
                // The callback owns copies of the word list and of the joined names, since the
                // parameters are gone when the parse calls it. Several words may carry the same
                // value, as bar and table do for --progress.
                for (auto& [word, value] : words)
                    if (word == v) {
                        *target = value;
                        return;
                    }
                // Reached when no word matched, because a match returns from the callback. The
                // comparison is exact, so case matters.
                Refuse(name, "wants " + names + ", not \"" + v + "\"");
            },
            Wrap(help))
        ->type_name("WORD");
}

// Binds a string field directly with no check of its contents; a path that does not exist is not
// noticed here. When the option is absent the field keeps the value it had before the parse. The
// option is returned so that callers can chain their help group.
CLI::Option* Text(CLI::App& app, const std::string& name, std::string* target, const std::string& help,
                  const std::string& type) {
    return app.add_option(name, *target, Wrap(help))->type_name(type);
}

// 10m, 90s, 1h30m, 2h or plain seconds.
bool ParseDuration(const std::string& text, double* seconds) {
    // A text that is a number as a whole counts as seconds and is settled here, so "90" gives 90
    // and "0" is refused. What follows handles texts with unit letters.
    if (ParseDouble(text, seconds)) return *seconds > 0;
    double total = 0;
    size_t i = 0;
    bool any = false;
    // Takes one number and its unit letter per pass. "1h30m" adds 1 * 3600, moves i to 2, then
    // adds 30 * 60, giving 5400 seconds. Units may come in any order and may repeat, as they are
    // simply summed.
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
        double n = 0;
        // j == i means there is no number before the letter, as in "m"; j at the end means a
        // number without its unit, as in "1h30". The second test also keeps text[j] below inside
        // the string.
        if (j == i || j == text.size() || !ParseDouble(text.substr(i, j - i), &n)) return false;
        const char unit = text[j];
        if (unit == 'h')
            total += n * 3600;
        else if (unit == 'm')
            total += n * 60;
        else if (unit == 's')
            total += n;
        else
            return false;
        any = true;
        i = j + 1;
    }
    // `any` is false when the loop had nothing to read, and the total is 0 for a text such as
    // "0s"; neither is a duration.
    if (!any || total <= 0 || total > 1e9) return false;
    *seconds = total;
    return true;
}

// NAME[,times=N][,seconds=S][,endpoint=E][,target=T], as the devserver takes it.
bool ParseFaultRule(const std::string& text, devserver::FaultRule* rule) {
    // The first comma-separated part has to be the name of a fault; the parts after it are
    // key=value pairs in any order, and a key given twice keeps its later value. Keys left out
    // keep what the FaultRule was built with.
    std::stringstream in(text);
    std::string part;
    if (!std::getline(in, part, ',') || !devserver::ParseFault(part, &rule->fault)) return false;
    while (std::getline(in, part, ',')) {
        const size_t eq = part.find('=');
        if (eq == std::string::npos) return false;
        // Splits at the first '=', so a value may itself contain that character.
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        double d = 0;
        // Each branch tests the key and its value together, so a known key with a bad value falls
        // to the last else and is refused just like an unknown key. times must be whole, which the
        // comparison with its int cast checks. The branch for target has an empty body because
        // ParseTarget has already written the rule.
        if (key == "times" && ParseDouble(value, &d) && d == static_cast<int>(d))
            rule->times = static_cast<int>(d);
        else if (key == "seconds" && ParseDouble(value, &d) && d >= 0)
            rule->seconds = d;
        else if (key == "endpoint" && !value.empty())
            rule->endpoint = value;
        else if (key == "target" && devserver::ParseTarget(value, &rule->target)) {
        } else {
            // The rule may be half filled by now, so callers must drop it on false. The
            // --server-fault callback does so: it throws before its push_back.
            return false;
        }
    }
    return true;
}

// Reads the --actions list into the switches of the autoplay options. The list replaces the
// earlier choice and does not add to it: "orders,piles" leaves those two on and turns the other
// five off.
void SetActions(const std::string& list, AutoplayOptions* a) {
    // Works on a copy, because Refuse throws from the middle of the list: an unknown word after
    // valid ones leaves *a as it was. Copying also carries over the fields the list does not
    // touch, such as actEvery and maxRetries.
    AutoplayOptions out = *a;
    out.orders = out.piles = out.gifts = out.cleanTables = out.redPackets = out.boosts = false;
    out.upgrades = false;
    if (list == "all") {
        out.orders = out.piles = out.gifts = out.cleanTables = out.redPackets = out.boosts = true;
        out.upgrades = true;
    } else if (list != "none") {
        // An empty list yields no items and so means the same as none. An empty item between two
        // commas is looked up like a word and refused.
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (item == "orders")
                out.orders = true;
            else if (item == "piles")
                out.piles = true;
            else if (item == "gifts")
                out.gifts = true;
            else if (item == "clean")
                out.cleanTables = true;
            else if (item == "redpackets")
                out.redPackets = true;
            else if (item == "boosts")
                out.boosts = true;
            else if (item == "shop")
                out.upgrades = true;
            else
                Refuse("--actions", "unknown action \"" + item +
                                        "\" (orders, piles, gifts, clean, redpackets, boosts, shop)");
        }
    }
    *a = out;
}

// ------------------------------------------------------------------ options several commands share

std::string* ConfigTarget() {
    // The parser needs somewhere to store the value of --config, though ExpandConfig has already
    // used it. The string is static so that its address outlives the declaration, and thread_local
    // so that parses on different threads do not write to the same one.
    static thread_local std::string ignored;  // read before the parse (ExpandConfig)
    return &ignored;
}

void AddConfig(CLI::App& app) {
    // Declared as an ordinary option so that the parser accepts it and help lists it. Reading the
    // file is left to ExpandConfig, which has to run before the parse.
    app.add_option("--config", *ConfigTarget(),
                   Wrap("read options from a TOML file, one `name = value` per option (the long name without "
                        "its dashes: clients = 200, duration = \"10m\", embedded-server = true; a list for a "
                        "repeatable option); an option on the command line wins over the file"))
        ->type_name("FILE");
}

// The options of the --config file among `args` (a command's own, after its name) put in front
// of them, so that the command line, read later, wins. Throws a ParseError for a file that cannot
// be read or names an option the command does not have.
void ExpandConfig(CLI::App& command, std::vector<std::string>* args) {
    // Runs on the raw arguments, before CLI11 sees them, and so has to recognise both "--config
    // FILE" and "--config=FILE" itself. The last one named wins, and with none the arguments stay
    // as they are.
    std::string file;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string& arg = (*args)[i];
        if (arg == "--config" && i + 1 < args->size()) file = (*args)[i + 1];
        // 9 is the length of "--config=", so what remains is the file name.
        if (arg.rfind("--config=", 0) == 0) file = arg.substr(9);
    }
    if (file.empty()) return;
    // A folder or a missing path is turned away here, before the TOML reader tries to open it.
    if (CLI::detail::check_path(file.c_str()) != CLI::detail::path_type::file)
        throw CLI::FileError::Missing(file);
    std::vector<CLI::ConfigItem> items;
    try {
        items = CLI::ConfigTOML().from_file(file);
    } catch (const CLI::ParseError&) {
        // CLI11's own errors are standard exceptions too, so they must be caught first and passed
        // on unchanged. Other exceptions are rewrapped below as a ParseError that names the file,
        // since the callers catch no other kind.
        throw;
    } catch (const std::exception& e) {
        throw CLI::ConversionError(file + ": " + e.what());
    }
    // Tells whether the command line names the option, as "--fps 30" or as "--fps=30". The "=" in
    // the prefix test keeps a longer option that starts with the same letters from matching.
    auto given = [&](const std::string& name) {
        for (const std::string& a : *args)
            if (a == name || a.rfind(name + "=", 0) == 0) return true;
        return false;
    };
    std::vector<std::string> front;
    for (const CLI::ConfigItem& item : items) {
        // Underscores are taken as dashes, so embedded_server and embedded-server in the file name
        // the same option.
        std::string name = item.name;
        for (char& c : name)
            if (c == '_') c = '-';
        // Three things are refused alike: a key inside a [section], a config key (a file cannot
        // name another file), and a name this command has not declared. The message uses the full
        // name as written, with its section.
        if (!item.parents.empty() || name == "config" || !command.get_option_no_throw("--" + name))
            throw CLI::ConversionError(file + ": unknown option " + item.fullname() + " (sizzlewick " +
                                       command.get_name() + " --help lists them)");
        // An option on the command line drops the file's entry entirely. For repeatable options
        // such as --threshold this matters: they keep every value they are given, so order alone
        // would merge the file's rules with the typed ones.
        if (given("--" + name)) continue;
        // Name and value are joined into one argument, so a value that starts with a dash is not
        // read as an option. A list makes one argument per element: threshold = ["a", "b"] becomes
        // --threshold=a and --threshold=b.
        for (const std::string& v : item.inputs) front.push_back("--" + name + "=" + v);
        if (item.inputs.empty()) front.push_back("--" + name);
    }
    // Goes in front of the command's own arguments, and so also in front of a subcommand such as
    // merge, which keeps the file's options with the command that declares them.
    args->insert(args->begin(), front.begin(), front.end());
}

void AddRoot(CLI::App& app, std::string* root) {
    Text(app, "--root", root,
         "the tree whose assets/ holds the scene data and settings (default: the working directory when it "
         "has "
         "assets/scenes, else the source tree)",
         "DIR")
        ->group("Servers");
}

// `where` goes into the help text and nowhere else. The default folder is not set here, so a
// change of the real default needs the matching change of the words passed in.
void AddPackage(CLI::App& app, std::string* dir, const std::string& where) {
    Text(app, "--package", dir,
         "the installed package, as sizzlewick-pack makes it (default: the assets of --root packed into " +
             where + ", signed with the development key out/dev-keys/update-sign.key, made when missing)",
         "DIR")
        ->group("Servers");
}

void AddUpdateKey(CLI::App& app, std::string* file) {
    Text(app, "--update-key", file,
         "public key file (hex Ed25519, sizzlewick-pack's KEY.pub) that the hot update's files.txt.sig must "
         "verify against; default: the settings' update_public_key / update_public_key_file, or the "
         "development key's when the package is packed here",
         "FILE")
        ->group("Servers");
}

void AddClientSettings(CLI::App& app, std::string* file) {
    Text(app, "--settings", file,
         "settings file with the server addresses and keys (default: assets/settings/dev.toml under --root; "
         "release.toml in a release build)",
         "FILE")
        ->group("Servers");
}

// `given` is set along with `embedded` so that a flag the user typed can be told from a default
// chosen later. --in-process sets all three, so it works without --embedded-server. The lambdas
// capture by value, which copies the pointers; capturing by reference would leave them pointing at
// parameters that are gone when the parse runs.
void AddEmbedded(CLI::App& app, bool* embedded, bool* given, bool* inProcess, const std::string& what) {
    app.add_flag_callback(
           "--embedded-server", [=] { *embedded = *given = true; }, Wrap(what))
        ->group("Servers");
    app.add_flag_callback(
           "--in-process", [=] { *inProcess = *embedded = *given = true; },
           Wrap("the embedded devserver answers in this process, without sockets: the same handlers, store "
                "and "
                "clock, the requests reach its handlers directly (implies --embedded-server)"))
        ->group("Servers");
}

void AddDataDir(CLI::App& app, std::string* dir, const std::string& help) {
    Text(app, "--data-dir", dir, help, "DIR")->group("Servers");
}

// Parses the seed as an integer and not through Number, because a double holds whole numbers
// exactly only up to 2^53 while the seed may use the full 64 bits.
void AddSeed(CLI::App& app, uint64_t* seed, const std::string& help) {
    app.add_option_function<std::string>(
           "--seed",
           [seed](const std::string& v) {
               char* end = nullptr;
               // strtoull reports overflow through errno but does not clear it on success, so an
               // old error would otherwise refuse a good seed.
               errno = 0;
               // strtoull accepts a minus sign and wraps the value round to a huge one, so a
               // leading dash is caught before the call. In that case, and for an empty text,
               // `end` stays null.
               const unsigned long long n = v.empty() || v[0] == '-' ? 0 : std::strtoull(v.c_str(), &end, 10);
               // The first two tests must stay ahead of *end, as they cover the cases in which
               // `end` is null. The last one refuses trailing text: "12x" stops at the x.
               if (v.empty() || v[0] == '-' || errno != 0 || *end != '\0')
                   Refuse("--seed", "wants a whole number of 0 or more, not \"" + v + "\"");
               *seed = n;
           },
           Wrap(help))
        ->type_name("S")
        ->group("Time");
}

// The default range is whole numbers from 1 to 1000; a command with narrower needs passes its own,
// as economy does with 5 to 120.
void AddFps(CLI::App& app, int* fps, const std::string& help, Range r = {1, false, true, 1000}) {
    Number(app, "--fps", fps, r, help)->group("Time");
}

// Above 0 with fractions allowed, so 0.5 is half a game minute. An infinite default can be preset
// in the field, as DeclareView does, because the range is tested on typed values alone.
void AddMinutes(CLI::App& app, double* minutes, const std::string& help) {
    Number(app, "--minutes", minutes, {0, true, false}, help, "M")->group("Time");
}

void AddBootTimeout(CLI::App& app, double* seconds, const std::string& help) {
    Number(app, "--boot-timeout", seconds, {0, true, false}, help, "SECS")->group("Time");
}

void AddProgress(CLI::App& app, int* mode, const std::string& live) {
    // The stored codes are -1 for auto, 0 for none, 1 for the live display and 2 for plain lines.
    // bar and table share 1, so either word works in play, economy and swarm.
    Choice<int>(app, "--progress", mode, {{"auto", -1}, {"bar", 1}, {"table", 1}, {"lines", 2}, {"none", 0}},
                "auto (" + live +
                    " on a terminal, plain lines otherwise), bar (or table), lines or none (default: auto)")
        ->group("Output");
}

void AddQuiet(CLI::App& app, bool* quiet) {
    app.add_flag("--quiet", *quiet, Wrap("only the final table and errors"))->group("Output");
}

void AddVerbose(CLI::App& app, bool* verbose, const std::string& what) {
    app.add_flag("--verbose", *verbose, Wrap(what))->group("Output");
}

void AddThresholds(CLI::App& app, std::vector<Threshold>* rules, const std::string& scope) {
    // The callback gets the whole list of rules in one call. TakeAll is needed because the Table
    // constructor makes "last one wins" the default, which would keep one rule out of several.
    // allow_extra_args(false) limits one --threshold to one value, so it does not swallow the
    // argument after it.
    app.add_option_function<std::vector<std::string>>(
           "--threshold",
           [rules](const std::vector<std::string>& texts) {
               for (const std::string& t : texts) {
                   Threshold rule;
                   std::string why;
                   // The first rule that does not parse ends the parse with the reason
                   // ParseThreshold gives in `why`.
                   if (!ParseThreshold(t, &rule, &why)) Refuse("--threshold", why);
                   rules->push_back(rule);
               }
           },
           Wrap("a rule the run's request figures must keep, else the exit status is 1 (as a load tester's "
                "thresholds); repeatable. RULE is METRIC[{ENDPOINT}]<NUMBER (also <=, >, >=, ==) with METRIC "
                "one of " +
                std::string(kThresholdMetrics) + "; e.g. 'p99_ms<500', 'refused_rate<0.01'" + scope))
        ->type_name("RULE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group("Output");
}

// ------------------------------------------------------------------ play (and view)

struct PlayHelpTexts {
    // Carries the help wording that differs between play and view, which otherwise share their
    // declarations through DeclarePlay. Changing a text here does not change the default it
    // describes.
    std::string dataDir, speed, minutes;
};

// Binds the options of a played session to `o`, for play and, through DeclareView, for view.
// Whatever `o` holds at this point stands for options the user leaves out, so presets belong
// before the call.
void DeclarePlay(CLI::App& app, PlayOptions* o, const PlayHelpTexts& t) {
    AddClientSettings(app, &o->settingsFile);
    AddEmbedded(
        app, &o->embeddedServer, &o->embeddedServerGiven, &o->inProcess,
        "start a devserver in this process on free loopback ports with a fresh SQLite store, publish the "
        "package on its hot-update server and point the settings at it; its clock follows the device's "
        "virtual clock. The default when the settings name no game server address. The device folder is "
        "reset too, since the fresh server knows no account");
    app.add_option_function<std::vector<std::string>>(
           "--server-fault",
           [o](const std::vector<std::string>& rules) {
               for (const std::string& text : rules) {
                   // A fresh rule per text, so that a key given in one --server-fault does not
                   // carry over into the next.
                   devserver::FaultRule rule;
                   if (!ParseFaultRule(text, &rule))
                       Refuse("--server-fault",
                              "\"" + text +
                                  "\" is not a rule (NAME[,times=N][,seconds=S][,endpoint=E][,target=T])");
                   o->serverFaults.push_back(rule);
               }
           },
           Wrap("switch a fault of the embedded server on at its start; repeatable. RULE is "
                "NAME[,times=N][,seconds=S][,endpoint=E][,target=T] with NAME one of the devserver's fault "
                "rules "
                "(sizzlewick-devserver --help lists them), e.g. token_invalid,times=1,endpoint=game/collect "
                "loses "
                "the connection once. The refusals a fault asks for do not fail the run"))
        ->type_name("RULE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group("Servers");
    AddDataDir(
        app, &o->dataDir,
        "the device's files: preferences, credential vault, extracted and updated resources; kept between "
        "runs (default: " +
            t.dataDir + "). A new or empty folder, or one an earlier run made (it holds .sizzlewick-device)");
    AddPackage(app, &o->packageDir, "\"package\" beside the data folder");
    AddUpdateKey(app, &o->updatePublicKeyFile);
    AddRoot(app, &o->root);

    app.add_option_function<std::string>(
           "--speed",
           [o](const std::string& v) {
               // Recorded apart from the value because the default speed depends on the server in
               // use, and a speed that was typed must be distinguishable from one that was not.
               o->speedGiven = true;
               // max is stored as 0. A typed 0 is refused below, which keeps that value free for
               // this meaning; CheckView relies on it to recognise max.
               if (v == "max") {
                   o->speed = 0;
                   return;
               }
               if (!ParseDouble(v, &o->speed) || o->speed <= 0)
                   Refuse("--speed", "wants a number above 0 or max, not \"" + v + "\"");
           },
           Wrap(t.speed))
        ->type_name("N|max")
        ->group("Time");
    AddMinutes(app, &o->minutes, t.minutes);
    AddSeed(
        app, &o->seed,
        "seed of the game's random numbers; the same seed, settings and server replay the same run (default: "
        "1)");
    AddFps(app, &o->fps, "frames per game second (default: 60)");
    app.add_flag(
           "--every-frame", o->everyFrame,
           Wrap("run every frame, also those in which nothing can change: while a rewarded video stops "
                "the game clock, play otherwise goes straight to the next thing due in one longer frame"))
        ->group("Time");
    app.add_option_function<std::string>(
           "--start-time",
           [o](const std::string& v) {
               // now is resolved while the options are parsed, so the stored start is the moment
               // of the parse and not that of the boot.
               if (v == "now") {
                   o->startTime =
                       std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                           .count();
               } else if (!ParseDouble(v, &o->startTime) || o->startTime < 0) {
                   Refuse("--start-time", "wants Unix seconds or now, not \"" + v + "\"");
               }
           },
           Wrap(
               "the device clock's start, Unix seconds (default: 2026-01-05 09:00 at UTC+8 with the embedded "
               "server, now otherwise)"))
        ->type_name("UNIX|now")
        ->group("Time");
    AddBootTimeout(app, &o->bootTimeout,
                   "real seconds the boot and the login (and a re-login) may take before the run is given up "
                   "(default: 60)");
    app.add_option_function<std::string>(
           "--background-every",
           [o](const std::string& v) {
               // Without a colon find returns npos, and substr(0, npos) is then the whole text, so
               // "3" is read as the minutes alone. "3:10" splits into 3 minutes of play and 10
               // seconds away.
               const size_t colon = v.find(':');
               // `seconds` starts from the field's present value, so leaving out the second part
               // keeps the default. Both results go to the options after the test, which accepts 0
               // minutes (the switch is off) but wants the seconds above 0 when they are given.
               double every = 0, seconds = o->backgroundForSeconds;
               if (!ParseDouble(v.substr(0, colon), &every) || every < 0 ||
                   (colon != std::string::npos &&
                    (!ParseDouble(v.substr(colon + 1), &seconds) || seconds <= 0)))
                   Refuse("--background-every", "wants MINUTES[:SECONDS] (e.g. 3:10), not \"" + v + "\"");
               o->backgroundEveryMinutes = every;
               o->backgroundForSeconds = seconds;
           },
           Wrap("send the app to the background every MIN game minutes of play, for SECONDS device seconds "
                "(default: 5), as a phone's user does; 0 never (default: 0)"))
        ->type_name("MIN[:SECONDS]")
        ->group("Time");

    app.add_option_function<std::string>(
           "--actions", [o](const std::string& v) { SetActions(v, &o->autoplay); },
           Wrap(
               "what the player taps: a comma list of orders, piles, gifts (special guests and their panel's "
               "watch button), clean (dirty tables and the cleaning panel), redpackets (ground red packets "
               "and their panel), boosts (the main panel's boost buttons), shop (a chef hired, a table or "
               "decoration bought, a dish unlocked or raised: the lowest price times level + 1, when the "
               "chips pay for it, one every 20 s), or all / none (default: all)"))
        ->type_name("LIST")
        ->group("Autoplay");
    Number(app, "--act-every", &o->autoplay.actEvery, {0, true},
           "game seconds between two looks at the screen (default: 0.5)", "SECS")
        ->group("Autoplay");
    Number(app, "--boost-every", &o->autoplay.boostEvery, {0, true},
           "game seconds between two boost-button presses (default: 45)", "SECS")
        ->group("Autoplay");
    Choice<bool>(app, "--adverts", &o->autoplay.watchAdverts, {{"watch", true}, {"skip", false}},
                 "watch rewarded videos to their end, or close each one early (default: watch)")
        ->group("Autoplay");
    Number(
        app, "--retries", &o->autoplay.maxRetries, {0, false, true},
        "taps on the lost-connection prompt's retry in a row before giving up, in the boot and the login as "
        "in play (default: 3); they are spaced on the wall clock, 0.5 s, 1 s, 2 s ... apart, also at --speed "
        "max")
        ->group("Autoplay");

    Text(app, "--report", &o->reportFile,
         "the report as JSON: customers served, orders by dish, piles collected and piles tapped but not "
         "paid, "
         "balances at start and end as the server holds them, adverts by type and outcome, requests by "
         "endpoint "
         "with status counts, envelope codes, refusals and latency percentiles (the client's own requests; "
         "hot-update downloads run on a worker of their own), frame-time percentiles, lost connections, game "
         "and "
         "device time, wall time, speed-up, peak resident memory. Wall-time figures (latency_ms, frame_ms, "
         "wall_seconds, speed_up, peak_rss_mb) differ between runs of one seed; the rest does not",
         "FILE")
        ->group("Output");
    Text(app, "--snapshot", &o->snapshotFile, "a picture of the restaurant at the end", "FILE.png")
        ->group("Output");
    Text(app, "--frames", &o->framesDir, "a series of pictures, DIR/frame_0001.png, ... (with --every)",
         "DIR")
        ->group("Output");
    // No default is preset here; CheckPlay sets the 30 seconds once it is known that --frames was
    // given.
    Number(app, "--every", &o->frameEvery, {0, true},
           "game seconds between two pictures of --frames (default: 30)", "SECS")
        ->group("Output");
    Number(app, "--width", &o->snapshotWidth, {64, false, false, 16384},
           "width of the pictures (default: 1080)", "PX")
        ->group("Output");
    AddProgress(app, &o->progress, "a bar");
    AddQuiet(app, &o->quiet);
    AddVerbose(app, &o->verbose, "the game's log and the embedded server's request log on stderr");
    AddThresholds(app, &o->thresholds, "");
}

// After parsing: what only the whole command line can say.
void CheckPlay(CLI::App& app, PlayOptions* o) {
    // count() says whether the option was given, which the value cannot show. Options from a
    // --config file count as well, since ExpandConfig has turned them into arguments.
    const bool every = app.get_option("--every")->count() > 0;
    if (every && o->framesDir.empty()) throw CLI::ValidationError("--every", "goes with --frames DIR");
    // Sets the documented default for a series of pictures. Without --frames the field keeps its
    // earlier value, so other code should not read 30 as a sign that pictures were asked for.
    if (!o->framesDir.empty() && !every) o->frameEvery = 30;
}

// Filled by position: data folder, speed, minutes. These are words for the help; the defaults they
// state are held elsewhere.
const PlayHelpTexts kPlayTexts = {
    "out/play/data",
    "device seconds per wall second; max runs as fast as the machine can (default: max with the embedded "
    "server, 1 against any other: a server on the real clock refuses requests whose timestamps run ahead of "
    "it)",
    "game minutes of play, counted from the moment the restaurant opens on the game clock, which stops while "
    "a rewarded video plays; fractions allowed (default: 10)"};

// The folder named here has to match the one DeclareView assigns to play.dataDir, or the help
// would state a different default from the one in use.
const PlayHelpTexts kViewTexts = {"out/view/data", "device seconds per wall second, 1/16 to 64 (default: 1)",
                                  "game minutes of play, counted from the moment the restaurant opens "
                                  "(default: until the window is closed)"};

void DeclareView(CLI::App& app, ViewOptions* o) {
    app.add_flag("--autoplay", o->autoplay,
                 Wrap("let the autoplay player play too (with --actions: only those)"))
        ->group("Window");
    app.add_flag("--stats", o->stats,
                 Wrap("the drawing cost (ms per frame) and frames per second in a corner"))
        ->group("Window");
    app.add_option_function<std::string>(
           "--window",
           [o](const std::string& v) {
               int a = 0, b = 0;
               char x = 0, extra = 0;
               // The fourth conversion is there to fail: "800x600" fills three fields, "800x600p"
               // fills four and is refused, and "800x" fills two. Both sides must then lie within
               // 64 to 16384.
               if (std::sscanf(v.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X') ||
                   a < 64 || b < 64 || a > 16384 || b > 16384)
                   Refuse("--window", "wants WIDTHxHEIGHT (64 to 16384 pixels each), not \"" + v + "\"");
               o->windowWidth = a;
               o->windowHeight = b;
           },
           Wrap("the window's size in pixels (default: a portrait window 90% of the display's height)"))
        ->type_name("WxH")
        ->group("Window");
    Text(app, "--screenshots", &o->screenshotDir, "where screenshots go (default: out/view)", "DIR")
        ->group("Window");
    Text(app, "--state", &o->stateFile,
         "a JSON file kept up to date several times a second: the frame, the game time, the window, the "
         "window rectangles of the money piles, buttons and lists (with their scroll position and rows), the "
         "taps, drags and wheel turns, the key help, the sound and the screenshots",
         "FILE")
        ->group("Window");
    // View's own defaults, set before the options are bound: a value stays unless its option is
    // given. Infinite minutes means that the session has no end of its own, and speed 1 replaces
    // the 0 that would mean max.
    o->play.speed = 1;
    o->play.minutes = std::numeric_limits<double>::infinity();
    o->play.dataDir = "out/view/data";
    DeclarePlay(app, &o->play, kViewTexts);
}

void CheckView(CLI::App& app, ViewOptions* o) {
    CheckPlay(app, &o->play);
    // Must come before the clamp below. Speed 0 stands for max, and clamping it would quietly turn
    // "as fast as possible" into the slowest speed.
    if (o->play.speed <= 0)
        throw CLI::ValidationError("--speed",
                                   "max is for play; a window runs at 1/16 to 64 times the real clock");
    // A number out of range is pulled to the nearest limit and not refused, so a speed far above
    // kViewMaxSpeed simply runs at kViewMaxSpeed.
    o->play.speed = std::clamp(o->play.speed, kViewMinSpeed, kViewMaxSpeed);
    // Naming actions turns the autoplay on by itself, so --autoplay need not be typed as well.
    if (app.get_option("--actions")->count() > 0) o->autoplay = true;
}

// ------------------------------------------------------------------ swarm

void DeclareSwarm(CLI::App& app, SwarmOptions* o) {
    // Binds the swarm's options to `o`, using the same helpers as play for servers, seed,
    // thresholds and output. An option left out keeps the value `o` holds when the parse starts,
    // so the defaults named in the help texts must agree with SwarmOptions.
    Number(app, "--clients", &o->clients, {1, false, true}, "clients to run (default: 100)")
        ->group("Clients");
    Number(app, "--threads", &o->threads, {1, false, true},
           "threads that step them (default: the machine's cores)")
        ->group("Clients");
    Number(app, "--ramp", &o->ramp, {0, true},
           "clients started per second on average; each start falls at a random moment of its slot, so the "
           "clients do not move in step (default: 100)",
           "R")
        ->group("Clients");
    app.add_option_function<std::string>(
           "--duration",
           [o](const std::string& v) {
               if (!ParseDuration(v, &o->duration))
                   Refuse("--duration",
                          "wants a wall-clock time such as 90s, 10m or 1h30m, not \"" + v + "\"");
           },
           Wrap(
               "how long the load runs on the wall clock (10m, 90s, 1h30m): every client plays session after "
               "session of --minutes, starting afresh with a new login, until the time is up; then the "
               "clients "
               "stop and the report is written (default: each client plays --minutes once)"))
        ->type_name("TIME")
        ->group("Clients");
    AddMinutes(app, &o->minutes,
               "game minutes each client plays once its restaurant is open; the game clock stops while a "
               "rewarded video plays (default: 5)");
    Number(app, "--speed", &o->speed, {0, true},
           "device seconds per wall second: 1 for a load test on real time (a standalone devserver refuses "
           "timestamps outside its window), more for a soak against the embedded server (default: 1)")
        ->group("Time");
    AddFps(app, &o->fps, "frames per device second of each client (default: 10)");
    app.add_option_function<std::string>(
           "--think",
           [o](const std::string& v) {
               // Looks for two dots, so the decimal point of a single number is not taken as the
               // separator. In "0.3..0.7" they are found at position 3; the parts are the text
               // before it, 0.3, and from position 5, 0.7.
               const size_t dots = v.find("..");
               double a = 0, b = 0;
               // A single number sets both ends inside the condition, so "0.5" gives a range from
               // 0.5 to 0.5 and the clients share one pace. A range must start above 0 and not run
               // backwards.
               const bool ok = dots == std::string::npos
                                   ? ParseDouble(v, &a) && (b = a) > 0
                                   : ParseDouble(v.substr(0, dots), &a) &&
                                         ParseDouble(v.substr(dots + 2), &b) && a > 0 && b >= a;
               // Testing b alone caps both ends, as b is at least a by then.
               if (!ok || b > 1e6) Refuse("--think", "wants SECS or MIN..MAX above 0, not \"" + v + "\"");
               o->think = a;
               o->thinkMax = b;
           },
           Wrap("game seconds between two looks of the autoplay at the screen; MIN..MAX gives each client "
                "its own "
                "from that range (default: 0.3..0.7)"))
        ->type_name("SECS|MIN..MAX")
        ->group("Clients");
    AddSeed(app, &o->seed, "client k plays seed S + k (default: 1)");
    AddBootTimeout(app, &o->bootTimeout, "real seconds a client's boot and login may take (default: 120)");
    Number(app, "--stop-wait", &o->stopWait, {0, false, false, 600},
           "at the stop (the end of --duration, SIGINT, SIGTERM) the clients act no more and the requests "
           "they have sent are waited for this many wall seconds; those still open then are counted as cut "
           "(default: 5)",
           "SECS")
        ->group("Clients");
    Number(app, "--connections", &o->connections, {1, false, true},
           "connections each thread keeps to each server; its other requests wait for one (default: 4)")
        ->group("Clients");

    AddClientSettings(app, &o->settingsFile);
    AddEmbedded(
        app, &o->embeddedServer, &o->embeddedServerGiven, &o->inProcess,
        "one devserver in this process on free loopback ports with a fresh store for every client; the "
        "default when the settings name no game server");
    // Two words on a bool: memory is false and file is true, so fileStore reads as "keep the store
    // in its file".
    Choice<bool>(
        app, "--server-store", &o->fileStore, {{"memory", false}, {"file", true}},
        "the embedded server's SQLite store: in memory, or in its file in WAL mode with "
        "synchronous=NORMAL as sizzlewick-devserver keeps it (a write waits for the log, not for the "
        "disk; a power cut may lose the last writes, a crash of the process does not) (default: memory)")
        ->group("Servers");
    AddDataDir(app, &o->dataDir,
               "the swarm's folder: DIR/clients/c000042 is client 42's device folder (default: out/swarm)");
    AddPackage(app, &o->packageDir, "DIR/package");
    AddUpdateKey(app, &o->updatePublicKeyFile);
    AddRoot(app, &o->root);

    Text(app, "--report", &o->reportFile,
         "per endpoint: count, statuses, envelope codes, refusals, latency p50/p95/p99/max; totals, clients, "
         "accounts, frame times, boot times, the load generator's own lateness and CPU, thresholds, first "
         "failures, and with the embedded server what it counted per endpoint",
         "FILE.json")
        ->group("Output");
    Text(app, "--series", &o->seriesFile,
         "one line per second, written as the run goes: clients booting, playing, done, failed, requests, "
         "failed and refused requests, latency percentiles, lost connections, rounds behind schedule, "
         "resident "
         "MB",
         "FILE.csv")
        ->group("Output");
    Number(app, "--max-failed", &o->maxFailed, {0, false, true},
           "clients that may fail before the exit status says so (default: 0)")
        ->group("Output");
    AddThresholds(app, &o->thresholds, ", 'p95_ms{game/collect}<200' for one endpoint");
    AddProgress(app, &o->progress, "a live table");
    AddQuiet(app, &o->quiet);
    AddVerbose(app, &o->verbose, "every client's game log on stderr");
}

// ------------------------------------------------------------------ economy

void DeclareEconomy(CLI::App& app, EconomyOptions* o) {
    Number(app, "--days", &o->days, {1, false, true, 365}, "game days per player (default: 7)", "D");
    Number(app, "--players", &o->players, {1, false, true, 1000000}, "simulated players (default: 100)");
    Number(app, "--jobs", &o->jobs, {1, false, true, 1024},
           "players played at once, one per thread (default: one per core)", "J");
    Text(app, "--settings", &o->settingsFile,
         "economy settings: [player] model and [server] amounts (default: assets/settings/economy.toml under "
         "--root; keys are listed there)",
         "FILE");
    // Takes several files after one flag, up to 1000, unlike --threshold, which takes one value
    // each time it is named.
    app.add_option(
           "--compare", o->compareFiles,
           Wrap("further settings files, one or more: the same players (same seeds) are played again with "
                "each (a sweep); the k-th file's CSV and summary go to DIR/compare-k/ and every plot draws "
                "one series per settings file"))
        ->type_name("FILE...")
        ->expected(1, 1000)
        ->check(CLI::Validator(
            [](std::string& v) {
                // A CLI11 validator returns the error text, and an empty string accepts the value.
                // Because the option takes a run of values, one that begins with "--" is refused
                // here with a clear message and not taken for a file name.
                return v.rfind("--", 0) == 0 ? "wants one or more settings files, not the option " + v
                                             : std::string();
            },
            "FILE"));
    Text(app, "--out", &o->outDir, "output folder (default: out/economy)", "DIR");
    app.add_option_function<std::string>(
           "--seed",
           [o](const std::string& v) {
               double d = 0;
               // Reads the seed as a double, unlike AddSeed, and limits it to 9e15. That lies
               // under 2^53 (about 9.007e15), below which a double holds whole numbers exactly, so
               // the cast does not change the seed.
               if (!ParseDouble(v, &d) || d < 0 || d != std::floor(d) || d > 9e15)
                   Refuse("--seed", "wants a whole number of 0 or more, not \"" + v + "\"");
               o->seed = static_cast<uint64_t>(d);
           },
           Wrap("seed of the run (default: 1)"))
        ->type_name("S");
    app.add_option_function<std::string>(
           "--shard",
           [o](const std::string& v) {
               const size_t slash = v.find('/');
               double i = 0, n = 0;
               // The missing slash must be tested first: npos + 1 wraps to 0, so the second substr
               // would otherwise read the whole text as N. The range test then needs 1 <= I <= N,
               // which also rules out a shard that no player falls into by number.
               if (slash == std::string::npos || !ParseDouble(v.substr(0, slash), &i) ||
                   !ParseDouble(v.substr(slash + 1), &n) || i != std::floor(i) || n != std::floor(n) ||
                   n < 1 || n > 100000 || i < 1 || i > n)
                   Refuse("--shard", "wants I/N with 1 <= I <= N, not \"" + v + "\"");
               // Stored from 0 while typed from 1, so that the index can be compared with the
               // remainder directly: "2/4" becomes index 1 of 4 and takes players 1, 5, 9 and so
               // on.
               o->shardIndex = static_cast<int>(i) - 1;
               o->shardCount = static_cast<int>(n);
           },
           Wrap("play only the players p with p mod N = I - 1 (I from 1 to N); join the folders with "
                "\"economy "
                "merge\" (same files as one run)"))
        ->type_name("I/N");
    AddFps(app, &o->fps, "frames per game second while the app is open (default: 30)", {5, false, true, 120});
    AddPackage(app, &o->packageDir, "the run's work folder");
    AddRoot(app, &o->root);
    app.add_flag_callback(
        "--no-plots", [o] { o->plots = false; }, Wrap("write the CSV and the summary only"));
    AddProgress(app, &o->progress, "a bar");
    app.add_flag("--quiet", o->quiet, Wrap("nothing but errors"));

    // The player model, over the settings file's [player] section.
    const std::vector<std::tuple<const char*, const char*, const char*>> model = {
        {"--sessions-per-day", "sessions_per_day", "mean sessions a day, 1 to 48"},
        {"--session-minutes", "session_minutes", "mean game minutes of a session, up to 240"},
        {"--day-starts", "day_starts", "hour (UTC+8) the waking hours start"},
        {"--day-ends", "day_ends", "hour (UTC+8) they end"},
        {"--advert-acceptance", "advert_acceptance", "chance, 0 to 1, that an offered advert is watched"},
        {"--reaction", "reaction_seconds", "mean seconds between two looks (piles, guests, buttons)"},
        {"--boost-every", "boost_every", "game seconds between two boost presses the player considers"}};
    // One option per row of the table above. The first column is the flag as typed, the second the
    // key that SetPlayerModelKey knows; a row whose key it does not accept would declare an option
    // that refuses its values.
    for (const auto& [flag, key, help] : model) {
        // Copied into strings for the callback to capture by value, as the table and its loop
        // variables are gone when the parse runs.
        const std::string name = flag, settingsKey = key;
        app.add_option_function<std::string>(
               name,
               [o, name, settingsKey](const std::string& v) {
                   double d = 0;
                   std::string why;
                   // A scratch model used to test the key and the value at once, so that a bad
                   // number is reported as a command-line error. The probe is then thrown away.
                   PlayerModel probe;
                   if (!ParseDouble(v, &d)) Refuse(name, "wants a number, not \"" + v + "\"");
                   if (!SetPlayerModelKey(&probe, settingsKey, d, &why)) Refuse(name, why);
                   // Queued and not applied: the settings file is not read yet, and the flags are
                   // meant to override it. Whoever builds the model must load the file first and
                   // then go through this list.
                   o->modelFlags.emplace_back(settingsKey, d);
               },
               Wrap(std::string(help) + " (overrides the settings file)"))
            ->type_name("N")
            ->group("Player model");
    }
    // Joins the same queue as the numeric flags, as the key "upgrades" with value 0, so it
    // overrides the file in the same way.
    app.add_flag_callback(
           "--no-upgrades", [o] { o->modelFlags.emplace_back("upgrades", 0); },
           Wrap("the players never buy upgrades (overrides the settings file)"))
        ->group("Player model");
}

// ------------------------------------------------------------------ the whole program

constexpr const char* kPlayIntro =
    "Boots a client from the game's first scene exactly as the phone app does (version check, resource "
    "extraction, hot update, scripts, login, InitGameMap) on a simulated phone, then lets an autoplay player "
    "run "
    "the restaurant through the UI on virtual time. At the end it prints a short table and writes what it "
    "was "
    "asked to.";
// The 2 for a wrong command line is returned by Main itself; the other codes are whatever RunPlay
// returns, which Main passes on unchanged. A change of RunPlay's results needs this text changed
// too.
constexpr const char* kPlayEnd =
    "Exit status: 0 when the run played, wrote its files and kept its thresholds; 1 when the boot, the login "
    "or "
    "the run failed, a tapped pile or a watched advert's reward was not paid, the server refused a request "
    "the "
    "run did not ask for with --server-fault, or a threshold did not hold (one line on stderr says which); 2 "
    "for "
    "a wrong command line.";
constexpr const char* kSwarmIntro =
    "Runs many full clients in this process to load a game server: each boots as the phone app does (version "
    "check, extraction, hot update, scripts, login), then an autoplay player runs its restaurant. Every "
    "client has "
    "its own World, device folder, device identifiers and account (its login code derives from its device "
    "name). The clients are spread over threads; each thread steps its clients in turn, one frame each per "
    "round, "
    "and sends their requests through one connection pool. While it runs, stderr shows the clients booting, "
    "playing and failed, requests per second, refusals, the latency percentiles per endpoint and whether the "
    "load generator keeps its schedule. Ctrl-C or SIGTERM stops the clients and writes the report, series "
    "and "
    "table of what ran.";
constexpr const char* kSwarmEnd =
    "Exit status: 0 when no more than --max-failed clients failed, no request was refused and every "
    "threshold "
    "held; 1 otherwise (the first failures' causes on stderr); 2 for a wrong command line.";
constexpr const char* kViewIntro =
    "Opens a window with the game running live on the real clock, as the phone shows it: the restaurant with "
    "its "
    "characters, cooking bars, piles and bubbles, under the script panels, the native panels, the effects "
    "overlay, the loading panel and the message box. The phone's portrait screen (1080 x 1920) is scaled "
    "into "
    "the window keeping its aspect; the window can be resized. The boot, the servers and the options are "
    "those "
    "of play. The login button of the boot is tapped for you; after that the restaurant is yours.\n\n"
    "Mouse and keys:\n"
    "  click   a tap on the phone's screen, through the game's pointer input to what is under it\n"
    "  drag    on a list: scrolls it (a press that moves 10 of the phone's pixels is a drag and taps\n"
    "          nothing; let go before that and it is a tap)\n"
    "  wheel   scrolls the list under the mouse          h, ?   show / hide these keys on the screen\n"
    "  space   pause / go on          + / -   double / halve the speed\n"
    "  m       sound off / on (the game's sounds play through the sound device as placeholder tones;\n"
    "          without a device the game runs on silently)\n"
    "  F1      set off the scene's navigation walkers\n"
    "  s       save a screenshot (and the snapshot renderer's picture of the same frame)\n"
    "  Esc     back: close the top native panel        q   quit (as closing the window does)";
constexpr const char* kViewEnd =
    "Exit status: 0 when the session ran and wrote its files; 1 when it failed or no window can be opened "
    "(one "
    "line on stderr says why); 2 for a wrong command line.";
constexpr const char* kEconomyIntro =
    "Plays N simulated players for D game days and writes what they earn. Each player is a full client (the "
    "same "
    "boot, scripts, login and autoplay as sizzlewick play) on an in-process devserver of its own, played by "
    "a "
    "player model: sessions a day at random times of the waking hours, each some minutes long, the app in "
    "the "
    "background in between (the offline income grows, a return after 30 minutes logs in again, days roll at "
    "midnight UTC+8 on the game clock), a chance of accepting each advert offered, a reaction time for "
    "piles, "
    "guests and buttons, and the cheapest upgrade bought whenever the chips allow at the end of a session. "
    "The "
    "same seed writes the same files.";
constexpr const char* kEconomyEnd =
    "Files in DIR:\n"
    "  players.csv   one row per player per game hour (hour 1 = the end of day 1's first hour, UTC+8),\n"
    "                whole numbers. Balances (chips, money in red-packet points, gold) and the shop\n"
    "                level are at the end of the hour; every other column counts since the install\n"
    "                (cumulative): a day's figure is its last hour minus the hour 24 earlier.\n"
    "                Columns: player, hour, day, installed (0/1), chips, money, gold, level,\n"
    "                login_days, customers (collected), guests (special guests), sessions,\n"
    "                spent_chips (on upgrades), income_<source>_<chips|money|gold> for the sources\n"
    "                customers, offline, adverts, guests, red_packets, other, and adverts_<kind>\n"
    "                (rewarded adverts paid) for customers, auto_service, double_income, god_money,\n"
    "                publicity, royal_wine, lucky_video, clean_table, makeup, lucky_red_packet,\n"
    "                super_red_packet, double_offline\n"
    "  summary.json  percentiles across players per day, hours to each shop level\n"
    "  run.json      what ran (days, players, seed, the settings of every series)\n"
    "  checks.json   the players, the accounts their servers hold, the requests refused by endpoint\n"
    "                and code, the purchases declined for want of chips, and the piles tapped and\n"
    "                not paid and watched adverts not paid, in total and per player (by_player)\n"
    "  balances.png, income.png (faucets, drains, net flow), adverts.png, levels.png (share of players\n"
    "                at each level by day): gnuplot's cairo terminal, data and script in DIR/plot/\n"
    "  index.html    the plots, a table per day and the settings compared, for a browser\n"
    "Exit status: 0 success; 1 a player failed, lost a tapped pile or a watched advert's reward, a server "
    "refused a request, a player's server holds no "
    "account for it, or a file could not be written; 2 a wrong command line.";

// The program's table: the commands and their options, bound to `Parsed`.
struct Table {
    // Owns the whole command tree: the App pointers below are handed out by add_subcommand and
    // live as long as this root does.
    CLI::App root{
        Wrap("Sizzlewick's player: runs the game headless, as a phone would, with an autoplay player.",
             kWidth),
        "sizzlewick"};
    CLI::App *play = nullptr, *swarm = nullptr, *economy = nullptr, *merge = nullptr, *view = nullptr,
             *help = nullptr;
    // Option callbacks hold the addresses of these structs, and merge's --no-plots holds the Table
    // itself. A Table therefore has to stay where it was built until its parse is done; callers
    // copy the structs out and do not move the Table.
    PlayOptions playOptions;
    SwarmOptions swarmOptions;
    EconomyOptions economyOptions;
    ViewOptions viewOptions;
    std::vector<std::string> mergeDirs;
    std::string mergeOut;
    bool mergePlots = true;
    // A command's own help opens with its introduction; the program's list gives its summary.
    std::map<CLI::App*, std::string> intros;

    // Produces the help text of one command; --help, "help COMMAND" and the functions that return
    // help all go through it. Apart from the root and merge, it expects a command made by Command,
    // which is where the introductions are stored.
    std::string HelpOf(CLI::App* c) {
        if (c == &root) return root.help();
        // The argument is what precedes the command's name in the usage line, so merge is shown as
        // "sizzlewick economy merge". It has no introduction, hence the early return.
        if (c == merge) return merge->help("sizzlewick economy");
        const std::string summary = c->get_description();
        // CLI11 has one description per command, used both in the parent's list and at the top of
        // the command's own help. The long introduction is put in just for the call to help() and
        // the short summary put back, or the program's list would show the introduction
        // afterwards.
        c->description(intros[c]);
        std::string text = c->help("sizzlewick");
        c->description(summary);
        return text;
    }

    // Creates a top-level command with its summary, introduction, closing text and --config
    // option. merge and help are added without it, so they have neither an introduction nor a
    // --config option.
    CLI::App* Command(const char* name, const char* summary, const std::string& intro,
                      const std::string& end) {
        CLI::App* c = root.add_subcommand(name, summary);
        intros[c] = Wrap(intro, kWidth);
        c->footer(Wrap(end, kWidth));
        c->formatter(root.get_formatter());
        AddConfig(*c);
        return c;
    }

    Table() {
        // Settings on the root come first: a subcommand copies its parent's option defaults when
        // it is created, so a policy set later would not reach the commands below.
        root.get_formatter()->column_width(kColumn);
        // CLI11 by default treats a repeated single-value option as an error. With this policy the
        // later one wins: --fps 30 --fps 60 gives 60. Repeatable options override it with TakeAll.
        root.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        root.set_version_flag("--version", kVersion, "print the version and exit");
        root.footer(
            Wrap("Exit status: 0 success, 1 the run failed (one line on stderr says why), 2 a wrong command "
                 "line. sizzlewick COMMAND --help lists a command's options.",
                 kWidth));
        play = Command(
            "play",
            "boot the game, log in and play the restaurant for some game minutes; writes a report and "
            "pictures",
            kPlayIntro, kPlayEnd);
        DeclarePlay(*play, &playOptions, kPlayTexts);
        swarm = Command("swarm", "many such clients in this process to load a game server, with a live table",
                        kSwarmIntro, kSwarmEnd);
        DeclareSwarm(*swarm, &swarmOptions);
        economy = Command(
            "economy", "many simulated players over game days: what they earn, in a CSV, a summary and plots",
            kEconomyIntro, kEconomyEnd);
        DeclareEconomy(*economy, &economyOptions);
        // Hangs under economy, so parsing "economy merge" marks both commands as parsed. Code that
        // asks which command ran has to test merge before economy.
        merge =
            economy->add_subcommand("merge", "join the folders of --shard runs into the files of one run");
        // Required applies when merge itself is used; a plain economy run does not ask for the
        // folders.
        merge->add_option("dirs", mergeDirs, "the shard folders")->required()->type_name("DIR...");
        merge->add_option("--out", mergeOut, "the merged output folder")->required()->type_name("DIR");
        merge->add_flag_callback(
            "--no-plots", [this] { mergePlots = false; }, "write the CSV and the summary only");
        view = Command(
            "view", "the same session live in a window, on the real clock, to watch and play with the mouse",
            kViewIntro, kViewEnd);
        // Also writes view's defaults into viewOptions, so they are in place as soon as the Table
        // exists.
        DeclareView(*view, &viewOptions);
        // Declared so that the program's help lists it. Main answers the command itself, before
        // any parse.
        help = root.add_subcommand("help", "print this help, or a command's help (sizzlewick help play)");
    }
};

// "--x: wants ..." or CLI11's own words, on one line with where to look.
std::string OneLine(const CLI::ParseError& e, const std::string& command) {
    // CLI11 may spread a message over several lines; newlines become spaces and trailing ones are
    // dropped, since the callers promise one line.
    std::string what = e.what();
    for (char& c : what)
        if (c == '\n') c = ' ';
    while (!what.empty() && what.back() == ' ') what.pop_back();
    // For leftover arguments CLI11 writes a sentence, a colon and the arguments. What follows the
    // first colon is kept and given new words, for example "unknown option or value: --foo
    // (sizzlewick play --help lists them)".
    if (dynamic_cast<const CLI::ExtrasError*>(&e))
        what = "unknown option or value:" + what.substr(what.find(':') + 1) + " (sizzlewick " + command +
               " --help lists them)";
    return what;
}

// Parses `args` as the options of `command`; false with one line in `error`.
template <class Check>
bool ParseCommand(Table& t, CLI::App* app, const char* command, const std::vector<std::string>& args,
                  std::string* error, Check check) {
    // The expansion and the check are inside the try as well, so a bad --config file and a bad
    // combination of options are reported just like a bad value. CLI11 signals --help with a
    // ParseError too, so a list containing it also ends as false here.
    try {
        std::vector<std::string> own = args;
        ExpandConfig(*app, &own);
        std::vector<std::string> all{command};
        all.insert(all.end(), own.begin(), own.end());
        // CLI11's parse on a vector takes arguments from the back, so the list is handed over
        // reversed: {"play", "--fps", "30"} goes in as {"30", "--fps", "play"}.
        std::vector<std::string> reversed(all.rbegin(), all.rend());
        t.root.parse(reversed);
        check(*app);
    } catch (const CLI::ParseError& e) {
        *error = OneLine(e, command);
        return false;
    }
    return true;
}

}  // namespace

bool ParsePlayArgs(const std::vector<std::string>& args, PlayOptions* out, std::string* error) {
    Table t;
    // Starts from the caller's values, so options that are not given keep them. The copy goes into
    // the Table's own struct, which the callbacks point at, and comes back to *out after success;
    // on failure *out is untouched.
    t.playOptions = *out;
    if (!ParseCommand(t, t.play, "play", args, error, [&](CLI::App& a) { CheckPlay(a, &t.playOptions); }))
        return false;
    *out = t.playOptions;
    return true;
}

bool ParseViewArgs(const std::vector<std::string>& args, ViewOptions* out, std::string* error) {
    // Unlike the other three functions this one does not start from *out: the Table constructor
    // has already put view's defaults into viewOptions, and copying the caller's struct over them
    // would lose the window speed and the endless session. On success *out is replaced as a whole.
    Table t;
    if (!ParseCommand(t, t.view, "view", args, error, [&](CLI::App& a) { CheckView(a, &t.viewOptions); }))
        return false;
    *out = t.viewOptions;
    return true;
}

bool ParseSwarmArgs(const std::vector<std::string>& args, SwarmOptions* out, std::string* error) {
    Table t;
    t.swarmOptions = *out;
    // The check is empty because each swarm option is judged by its own callback; a rule that
    // joins two options would belong here.
    if (!ParseCommand(t, t.swarm, "swarm", args, error, [](CLI::App&) {})) return false;
    *out = t.swarmOptions;
    return true;
}

bool ParseEconomyArgs(const std::vector<std::string>& args, EconomyOptions* out, std::string* error) {
    Table t;
    t.economyOptions = *out;
    if (!ParseCommand(t, t.economy, "economy", args, error, [](CLI::App&) {})) return false;
    // "merge" parses without error since it is a subcommand of economy, but its folders have no
    // place in EconomyOptions. Without this test the caller would get plain economy options and
    // run a simulation.
    if (t.merge->parsed()) {
        *error = "merge is a command of its own (sizzlewick economy merge DIR... --out DIR)";
        return false;
    }
    *out = t.economyOptions;
    return true;
}

std::string MainHelp() {
    Table t;
    return t.root.help();
}
std::string PlayHelp() {
    Table t;
    return t.HelpOf(t.play);
}
std::string SwarmHelp() {
    Table t;
    return t.HelpOf(t.swarm);
}
std::string ViewHelp() {
    Table t;
    return t.HelpOf(t.view);
}
std::string EconomyHelp() {
    Table t;
    return t.HelpOf(t.economy);
}

// Runs the program on the arguments after its name and returns the exit status. It answers an
// empty line, an unknown command and "help" itself, and leaves the rest to the parser. Help that
// was asked for goes to stdout with 0; help shown for want of a command goes to stderr with 2.
int Main(const std::vector<std::string>& args) {
    Table t;
    if (args.empty()) {
        std::fputs(t.root.help().c_str(), stderr);
        return 2;
    }
    // A first argument with a dash is an option of the program, such as --version or --help. The
    // command is then empty, which skips the test for unknown names and leaves the argument to the
    // parser.
    const std::string command = args[0].rfind("-", 0) == 0 ? "" : args[0];
    bool known = false;
    for (CLI::App* c : {t.play, t.swarm, t.economy, t.view, t.help})
        known = known || c->get_name() == command;
    if (!command.empty() && !known) {
        std::fprintf(stderr, "sizzlewick: unknown command %s (sizzlewick --help lists them)\n",
                     command.c_str());
        return 2;
    }
    // "help [COMMAND]": a command's help, or the program's.
    if (command == "help") {
        if (args.size() > 2) {
            std::fputs("sizzlewick help: one command at most (sizzlewick help play)\n", stderr);
            return 2;
        }
        // Also passes through when no command was named; the size test inside keeps args[1] from
        // being read then.
        for (CLI::App* c : {t.play, t.swarm, t.economy, t.view})
            if (args.size() == 2 && c->get_name() == args[1]) {
                std::fputs(t.HelpOf(c).c_str(), stdout);
                return 0;
            }
        // Getting here with two arguments means that the loop found no such command. With one
        // argument the program's own help follows.
        if (args.size() == 2) {
            std::fprintf(stderr, "sizzlewick help: unknown command %s (play, swarm, economy, view)\n",
                         args[1].c_str());
            return 2;
        }
        std::fputs(t.root.help().c_str(), stdout);
        return 0;
    }
    try {
        std::vector<std::string> all = args;
        // Finds the named command and rebuilds the list as its name, the config file's options and
        // the typed ones. ExpandConfig must not see the command name, since it puts the file's
        // options at the very front. When the first argument is an option, no command matches and
        // the list stays as typed.
        for (CLI::App* c : {t.play, t.swarm, t.economy, t.view})
            if (c->get_name() == command) {
                std::vector<std::string> own(args.begin() + 1, args.end());
                ExpandConfig(*c, &own);
                all = {command};
                all.insert(all.end(), own.begin(), own.end());
            }
        std::vector<std::string> reversed(all.rbegin(), all.rend());
        t.root.parse(reversed);
        // Runs after the parse, as these checks depend on which options were given, and inside the
        // try, so that their refusals end in the same message and status 2.
        if (t.play->parsed()) CheckPlay(*t.play, &t.playOptions);
        if (t.view->parsed()) CheckView(*t.view, &t.viewOptions);
    } catch (const CLI::CallForHelp&) {
        // CLI11 throws the same exception wherever --help stands, so the command it was meant for
        // is found from what had been parsed by then. merge comes last because economy counts as
        // parsed along with it. The two handlers for help and --version must stay ahead of the one
        // for ParseError, their base class.
        CLI::App* shown = &t.root;
        for (CLI::App* c : {t.play, t.swarm, t.economy, t.view})
            if (c->parsed()) shown = c;
        if (t.merge->parsed()) shown = t.merge;
        std::fputs(t.HelpOf(shown).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", kVersion);
        return 0;
    } catch (const CLI::ParseError& e) {
        // Names the command when there is one, for example "sizzlewick play: --fps: wants a whole
        // number from 1 to 1000, not "0"".
        std::fprintf(stderr, "sizzlewick%s%s: %s\n", command.empty() ? "" : " ", command.c_str(),
                     OneLine(e, command.empty() ? "" : command).c_str());
        return 2;
    }
    if (t.play->parsed()) return RunPlay(t.playOptions);
    if (t.swarm->parsed()) return RunSwarmCommand(t.swarmOptions);
    if (t.view->parsed()) return RunViewCommand(t.viewOptions);
    // Tested before economy, which is marked as parsed too when merge is used; in the other order
    // a merge would start a new simulation.
    if (t.merge->parsed()) return RunEconomyMerge(t.mergeDirs, t.mergeOut, t.mergePlots);
    if (t.economy->parsed()) return RunEconomyCommand(t.economyOptions);
    // Reached when the parse succeeded but no command was among the arguments, which counts as a
    // wrong command line.
    std::fputs(t.root.help().c_str(), stderr);
    return 2;
}

}  // namespace sizzle::player
