// The runtime's small kinds as scripts see them, under Sizzlewick: List, Dictionary (with its Keys
// and Values as lists), Array, Type, Enumeration, Delegate, RegionInfo and Uri. Lists,
// dictionaries and arrays hold what a JSON value holds (numbers, texts, booleans, tables; nil as
// an empty slot); indexes count from 0 as the runtime's do, and a bad index or a missing key is a
// Lua error that names it. A delegate keeps script functions in the order they were added.
// Uri.New parses an absolute address and refuses anything else with an error.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/fields.h"
#include "engine/text.h"
#include "lua/function.h"
#include "lua/runtime.h"

namespace sizzle::bindings {

using Json = nlohmann::ordered_json;

// Keeps small value records behind shared pointers and binds them to Lua as classes. A bound
// function reads its arguments from the stack, works on one record and pushes the answer.
// Container elements enter through Value, dictionary keys through Key, and positions through
// Index, so the type and range rules sit in those three helpers. Elements are held as JSON values,
// which means a container never shares a table with the script that stored it. Uri text passes
// through ParseUri once, and later reads use the parts it split out.
struct ScriptList {
    std::vector<Json> items;
};
// A plain vector keeps the order of adding, at the price of a linear search in FindKey. No two
// entries have equal keys: d_Add refuses a duplicate and d_Set overwrites the entry it finds.
struct ScriptDictionary {
    std::vector<std::pair<Json, Json>> entries;  // in the order they were added
};
// The length is fixed by a_New; the other functions read or replace slots and never resize.
struct ScriptArray {
    std::vector<Json> items;
};
struct ScriptType {
    std::string name;
};
// The same function may appear several times and is then called that many times.
struct ScriptDelegate {
    std::vector<lua::LuaFunction> functions;
};
// name holds the upper-case region code from kRegions, not the readable name.
struct ScriptRegion {
    std::string name, displayName, currencySymbol;
};
// The parts keep their punctuation: path starts with '/', while query and fragment are either
// empty or start with '?' and '#'. That lets u_AbsoluteUri join them without adding separators. A
// port of -1 means that none was written and the scheme has no default.
struct ScriptUri {
    std::string scheme, userInfo, host, path, query, fragment;
    int port = -1;
};

namespace {

// ---- values ----
Json Value(lua_State* L, int idx) {
    // A missing argument and an explicit nil both become JSON null, the stored form of an empty
    // slot. Calling Add with no value therefore still appends a slot.
    if (lua_isnoneornil(L, idx)) return Json();
    return lua::check<Json>(L, idx);
}

// Checks a position counted from 0 before it reaches a vector. With size 3 the range is 0 to 2, or
// 0 to 3 when end is true, which lets an insert go behind the last item.
size_t Index(lua_State* L, int idx, size_t size, bool end = false) {
    const int64_t i = lua::check<int64_t>(L, idx);
    // Computed as a signed number, so that size 0 gives last = -1 and refuses every index instead
    // of wrapping to a huge limit.
    const int64_t last = static_cast<int64_t>(size) - (end ? 0 : 1);
    if (i < 0 || i > last)
        luaL_error(L, "index %d out of range (0 to %d)", static_cast<int>(i), static_cast<int>(last));
    return static_cast<size_t>(i);
}

// ---- List ----
ScriptList* Lst(lua_State* L) {
    return lua::check<ScriptList*>(L, 1);
}
// Takes the items by value and moves them in, so the new list has its own storage, separate from a
// dictionary whose keys or values filled it.
std::shared_ptr<ScriptList> MakeList(std::vector<Json> items) {
    auto l = std::make_shared<ScriptList>();
    l->items = std::move(items);
    return l;
}
int l_New(lua_State* L) {
    std::vector<Json> items;
    if (lua_istable(L, 1)) {
        // The table's 1-based positions become 0-based: {10, 20} gives items[0] = 10 and items[1]
        // = 20. Fields outside the array part are not read.
        const size_t n = lua_objlen(L, 1);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, static_cast<int>(i));
            items.push_back(Value(L, -1));
            lua_pop(L, 1);
        }
    } else if (!lua_isnoneornil(L, 1)) {
        // Refusing other types keeps a mistaken New("x") from quietly producing an empty list.
        luaL_typerror(L, 1, "table or nil");
    }
    return lua::push(L, MakeList(std::move(items)));
}
int l_Add(lua_State* L) {
    Lst(L)->items.push_back(Value(L, 2));
    return 0;
}
int l_Insert(lua_State* L) {
    ScriptList* l = Lst(L);
    // end is true here, so an index equal to the count appends; a larger one is an error.
    const size_t at = Index(L, 2, l->items.size(), true);
    l->items.insert(l->items.begin() + static_cast<std::ptrdiff_t>(at), Value(L, 3));
    return 0;
}
int l_IndexOf(lua_State* L) {
    ScriptList* l = Lst(L);
    const Json v = Value(L, 2);
    // Compares JSON values, so 1 matches 1.0 but not the text "1", and nil finds the first empty
    // slot. l_Contains and l_Remove match in the same way.
    auto it = std::find(l->items.begin(), l->items.end(), v);
    // The answer is the 0-based place of the first match, or -1 for none.
    return lua::push(L, it == l->items.end() ? -1 : static_cast<int>(it - l->items.begin()));
}
int l_Contains(lua_State* L) {
    ScriptList* l = Lst(L);
    return lua::push(L, std::find(l->items.begin(), l->items.end(), Value(L, 2)) != l->items.end());
}
// Takes out the first match and leaves later ones: removing 5 from 5, 7, 5 leaves 7, 5. The
// boolean tells the script whether something was removed.
int l_Remove(lua_State* L) {
    ScriptList* l = Lst(L);
    auto it = std::find(l->items.begin(), l->items.end(), Value(L, 2));
    if (it == l->items.end()) return lua::push(L, false);
    l->items.erase(it);
    return lua::push(L, true);
}
int l_RemoveAt(lua_State* L) {
    ScriptList* l = Lst(L);
    // Later items move down by one, so a script that removes while looping should count from the
    // end.
    l->items.erase(l->items.begin() + static_cast<std::ptrdiff_t>(Index(L, 2, l->items.size())));
    return 0;
}
int l_Clear(lua_State* L) {
    Lst(L)->items.clear();
    return 0;
}
int l_Get(lua_State* L) {
    ScriptList* l = Lst(L);
    return lua::push(L, l->items[Index(L, 2, l->items.size())]);
}
// Replaces an existing slot and cannot grow the list; an index equal to Count is an error here,
// unlike in l_Insert.
int l_Set(lua_State* L) {
    ScriptList* l = Lst(L);
    l->items[Index(L, 2, l->items.size())] = Value(L, 3);
    return 0;
}
int l_ToTable(lua_State* L) {
    ScriptList* l = Lst(L);
    lua_createtable(L, static_cast<int>(l->items.size()), 0);
    for (size_t i = 0; i < l->items.size(); ++i) {
        lua::push(L, l->items[i]);
        // Shifts back to Lua's counting, so item 0 lands at table index 1.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int l_Count(lua_State* L) {
    return lua::push(L, static_cast<int>(Lst(L)->items.size()));
}
const lua::Method kListMethods[] = {{"Add", l_Add},           {"Insert", l_Insert}, {"IndexOf", l_IndexOf},
                                    {"Contains", l_Contains}, {"Remove", l_Remove}, {"RemoveAt", l_RemoveAt},
                                    {"Clear", l_Clear},       {"get_Item", l_Get},  {"set_Item", l_Set},
                                    {"ToTable", l_ToTable}};
const lua::Property kListProperties[] = {{"Count", l_Count, nullptr}};
const lua::Method kListFunctions[] = {{"New", l_New}};

// ---- Dictionary ----
ScriptDictionary* Dict(lua_State* L) {
    return lua::check<ScriptDictionary*>(L, 1);
}
// Narrower than Value: nil and tables are stopped here, before they could become keys. The actual
// Lua type is tested, so the text "1" and the number 1 stay different keys.
Json Key(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER &&
        lua_type(L, idx) != LUA_TBOOLEAN)
        luaL_typerror(L, idx, "number, string or boolean key");
    return Value(L, idx);
}
// Returns entries.end() when the key is absent. The iterator must be used before entries changes,
// because adding or erasing can invalidate it.
auto FindKey(ScriptDictionary* d, const Json& key) {
    return std::find_if(d->entries.begin(), d->entries.end(), [&](const auto& e) { return e.first == key; });
}
int d_New(lua_State* L) {
    return lua::push(L, std::make_shared<ScriptDictionary>());
}
// Adding is strict: an existing key raises an error and its value stays as it was. d_Set is the
// call that overwrites.
int d_Add(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    Json key = Key(L, 2);
    if (FindKey(d, key) != d->entries.end())
        return luaL_error(L, "key %s is already there", key.dump().c_str());
    // A missing value is stored as null, so the key then counts as present.
    d->entries.emplace_back(std::move(key), Value(L, 3));
    return 0;
}
int d_Remove(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    auto it = FindKey(d, Key(L, 2));
    if (it == d->entries.end()) return lua::push(L, false);
    // Erasing from the vector closes the gap and keeps the order of the remaining entries.
    d->entries.erase(it);
    return lua::push(L, true);
}
int d_ContainsKey(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    return lua::push(L, FindKey(d, Key(L, 2)) != d->entries.end());
}
int d_ContainsValue(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    // nil is a valid question here and matches an entry stored without a value.
    const Json v = Value(L, 2);
    return lua::push(
        L, std::any_of(d->entries.begin(), d->entries.end(), [&](const auto& e) { return e.second == v; }));
}
int d_TryGetValue(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    auto it = FindKey(d, Key(L, 2));
    // The flag is pushed before the value because scripts receive results in push order. It also
    // separates an absent key from one whose stored value is nil.
    lua::push(L, it != d->entries.end());
    if (it == d->entries.end())
        lua_pushnil(L);
    else
        lua::push(L, it->second);
    return 2;
}
// Raises an error for an absent key, where d_TryGetValue answers false and nil.
int d_Get(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    const Json key = Key(L, 2);
    auto it = FindKey(d, key);
    if (it == d->entries.end()) return luaL_error(L, "key %s is not there", key.dump().c_str());
    return lua::push(L, it->second);
}
// A new key goes to the end, while an existing one keeps its place and has just its value
// replaced. Setting a, b and then a again still lists a first.
int d_Set(lua_State* L) {
    ScriptDictionary* d = Dict(L);
    Json key = Key(L, 2);
    auto it = FindKey(d, key);
    if (it == d->entries.end())
        d->entries.emplace_back(std::move(key), Value(L, 3));
    else
        it->second = Value(L, 3);
    return 0;
}
int d_Clear(lua_State* L) {
    Dict(L)->entries.clear();
    return 0;
}
int d_Count(lua_State* L) {
    return lua::push(L, static_cast<int>(Dict(L)->entries.size()));
}
// Builds a new list at each read, a snapshot that later changes to the dictionary do not touch. A
// loop should read Keys once and keep the result, instead of copying the keys on every pass.
int d_Keys(lua_State* L) {
    std::vector<Json> keys;
    for (const auto& e : Dict(L)->entries) keys.push_back(e.first);
    return lua::push(L, MakeList(std::move(keys)));
}
// Walks the entries in the same order as d_Keys, so position i in both lists belongs to the same
// entry as long as the dictionary is unchanged between the two reads.
int d_Values(lua_State* L) {
    std::vector<Json> values;
    for (const auto& e : Dict(L)->entries) values.push_back(e.second);
    return lua::push(L, MakeList(std::move(values)));
}
const lua::Method kDictMethods[] = {{"Add", d_Add},
                                    {"Remove", d_Remove},
                                    {"ContainsKey", d_ContainsKey},
                                    {"ContainsValue", d_ContainsValue},
                                    {"TryGetValue", d_TryGetValue},
                                    {"get_Item", d_Get},
                                    {"set_Item", d_Set},
                                    {"Clear", d_Clear}};
const lua::Property kDictProperties[] = {
    {"Count", d_Count, nullptr}, {"Keys", d_Keys, nullptr}, {"Values", d_Values, nullptr}};
const lua::Method kDictFunctions[] = {{"New", d_New}};

// ---- Array ----
ScriptArray* Arr(lua_State* L) {
    return lua::check<ScriptArray*>(L, 1);
}
int a_New(lua_State* L) {
    const int64_t n = lua::check<int64_t>(L, 1);
    // The limit is 1 << 24, or 16777216 slots, tested before memory is reserved. Length 0 is
    // allowed and gives an array on which every Get and Set fails.
    if (n < 0 || n > (1 << 24)) return luaL_error(L, "array length %d out of range", static_cast<int>(n));
    auto a = std::make_shared<ScriptArray>();
    // resize fills the new slots with JSON null, so they start out empty.
    a->items.resize(static_cast<size_t>(n));
    return lua::push(L, a);
}
int a_Length(lua_State* L) {
    return lua::push(L, static_cast<int>(Arr(L)->items.size()));
}
int a_Get(lua_State* L) {
    ScriptArray* a = Arr(L);
    return lua::push(L, a->items[Index(L, 2, a->items.size())]);
}
int a_Set(lua_State* L) {
    ScriptArray* a = Arr(L);
    // Storing nil empties the slot without changing Length.
    a->items[Index(L, 2, a->items.size())] = Value(L, 3);
    return 0;
}
const lua::Method kArrayMethods[] = {{"Get", a_Get}, {"Set", a_Set}};
const lua::Property kArrayProperties[] = {{"Length", a_Length, nullptr}};
const lua::Method kArrayFunctions[] = {{"New", a_New}};

// ---- Type ----
int t_Of(lua_State* L) {
    // An explicit nil passes and gives the type "nil"; a call with no argument at all is an error.
    luaL_checkany(L, 1);
    std::string name = luaL_typename(L, 1);
    // A bound object knows its class by its metatable's __name.
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        // The field lands on top of the metatable, which is why two values are popped below. A
        // __name that is not a string leaves the plain Lua type name in place.
        lua_getfield(L, -1, "__name");
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_pop(L, 2);
    }
    return lua::push(L, std::make_shared<ScriptType>(ScriptType{name}));
}
// The registered class of that dotted name as a type; nil when scripts have no such class.
int t_GetType(lua_State* L) {
    const std::string name = lua::check<std::string>(L, 1);
    lua::Runtime* rt = lua::GetRuntime(L);
    // Without a runtime for this state the lookup counts as not found, and the script gets nil.
    const lua::ClassInfo* info = rt ? rt->FindClass(std::string_view(name)) : nullptr;
    if (!info) {
        lua_pushnil(L);
        return 1;
    }
    return lua::push(L, std::make_shared<ScriptType>(ScriptType{info->name}));
}
// Gives the part after the last dot: "Sizzlewick.List" becomes "List", and a name without dots,
// such as "number", is returned whole.
int t_Name(lua_State* L) {
    const std::string& full = lua::check<ScriptType*>(L, 1)->name;
    const auto dot = full.rfind('.');
    return lua::push(L, dot == std::string::npos ? full : full.substr(dot + 1));
}
// These two differ by case: name is the full dotted name and Name the short one.
const lua::Property kTypeProperties[] = {SIZZLE_FIELD_RO(ScriptType, name), {"Name", t_Name, nullptr}};
const lua::Method kTypeFunctions[] = {{"Of", t_Of}, {"GetType", t_GetType}};

// ---- Enumeration: a table of names to integers ----
// The names of an enumeration table, by value then name.
int e_GetNames(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    std::vector<std::pair<double, std::string>> named;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        // The key's type is tested before lua_tostring, which would turn a numeric key into a
        // string in place and confuse lua_next. Entries that are not a name with a number are
        // skipped.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER)
            named.emplace_back(lua_tonumber(L, -1), lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    // Pairs sort by value first and by name on a tie, so {B = 1, A = 1, Z = 0} gives Z, A, B
    // whatever order lua_next used.
    std::sort(named.begin(), named.end());
    lua_createtable(L, static_cast<int>(named.size()), 0);
    for (size_t i = 0; i < named.size(); ++i) {
        lua::push(L, named[i].second);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
// The value of `name` in the enumeration table; an error for a name it lacks.
int e_Parse(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const char* name = luaL_checkstring(L, 2);
    lua_getfield(L, 1, name);
    // On success the value found is still on top of the stack and becomes the result. Numeric text
    // does not count as a number here.
    if (lua_type(L, -1) != LUA_TNUMBER) return luaL_error(L, "no value named '%s'", name);
    return 1;
}
// The name of `value` in the enumeration table, nil when none has it.
int e_GetName(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const double v = luaL_checknumber(L, 2);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == v) {
            // Dropping the value leaves the key on top, and that is the name returned. When
            // several names share the value, the one lua_next reaches first wins, and Lua promises
            // no order for that.
            lua_pop(L, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}
// Has no data; it gives lua::Class a type to register, since the enumeration functions work on
// plain script tables.
struct ScriptEnumeration {};
const lua::Method kEnumFunctions[] = {{"GetNames", e_GetNames}, {"Parse", e_Parse}, {"GetName", e_GetName}};

// ---- Delegate ----
ScriptDelegate* Del(lua_State* L) {
    return lua::check<ScriptDelegate*>(L, 1);
}
// The first function is optional, so a delegate may start empty; invoking it then calls nothing.
int g_New(lua_State* L) {
    auto d = std::make_shared<ScriptDelegate>();
    if (!lua_isnoneornil(L, 1)) d->functions.push_back(lua::check<lua::LuaFunction>(L, 1));
    return lua::push(L, d);
}
int g_Add(lua_State* L) {
    Del(L)->functions.push_back(lua::check<lua::LuaFunction>(L, 2));
    return 0;
}
// Removes the last time the function was added (as the runtime's delegates do).
int g_Remove(lua_State* L) {
    ScriptDelegate* d = Del(L);
    const lua::LuaFunction f = lua::check<lua::LuaFunction>(L, 2);
    for (auto it = d->functions.rbegin(); it != d->functions.rend(); ++it)
        if (it->SameAs(f)) {
            // erase needs a forward iterator, and a reverse iterator's base() lies one place
            // further on, hence std::next. With f, g, f the search stops at index 2, where
            // it.base() is 3 and std::next(it).base() is 2.
            d->functions.erase(std::next(it).base());
            return lua::push(L, true);
        }
    return lua::push(L, false);
}
// Calls every function in order with the arguments given; a function that raises is logged and
// the others still run.
int g_Invoke(lua_State* L) {
    ScriptDelegate* d = Del(L);
    // The delegate itself is in slot 1, so it is left out of the argument count.
    const int n = lua_gettop(L) - 1;
    // Works on a copy because a called function may add to or remove from this delegate, which
    // would invalidate the loop's iterators. Such changes take effect at the next Invoke.
    const auto functions = d->functions;
    for (const lua::LuaFunction& f : functions) {
        lua_State* state = f.PushFunction();
        if (!state) continue;
        for (int i = 0; i < n; ++i) lua_pushvalue(state, 2 + i);
        // Asks for 0 results, so whatever the functions return is dropped.
        lua::PCall(state, n, 0);
    }
    return 0;
}
int g_Count(lua_State* L) {
    return lua::push(L, static_cast<int>(Del(L)->functions.size()));
}
const lua::Method kDelegateMethods[] = {{"Add", g_Add}, {"Remove", g_Remove}, {"Invoke", g_Invoke}};
const lua::Property kDelegateProperties[] = {{"Count", g_Count, nullptr}};
const lua::Method kDelegateFunctions[] = {{"New", g_New}};

// ---- RegionInfo ----
struct KnownRegion {
    const char* code;
    const char* displayName;
    const char* currency;
};
// Codes must be written in upper case here, because Region upper-cases its input before comparing.
constexpr KnownRegion kRegions[] = {{"CN", "中国", "¥"},       {"HK", "中国香港", "HK$"},
                                    {"TW", "中国台湾", "NT$"}, {"US", "United States", "$"},
                                    {"JP", "日本", "¥"},       {"GB", "United Kingdom", "£"}};
// Takes the code by value and upper-cases its own copy, so "us" finds "US" while the error in
// r_New still shows the text as the script wrote it.
std::optional<ScriptRegion> Region(std::string code) {
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const KnownRegion& r : kRegions)
        if (code == r.code) return ScriptRegion{r.code, r.displayName, r.currency};
    return std::nullopt;
}
int r_New(lua_State* L) {
    const std::string code = lua::check<std::string>(L, 1);
    auto region = Region(code);
    if (!region) return luaL_error(L, "unknown region '%s'", code.c_str());
    return lua::push(L, std::make_shared<ScriptRegion>(*region));
}
// The game's market: the region every build of it runs for.
int r_CurrentRegion(lua_State* L) {
    // The result is dereferenced without a test, which relies on the "CN" row staying in kRegions.
    return lua::push(L, std::make_shared<ScriptRegion>(*Region("CN")));
}
const lua::Property kRegionProperties[] = {SIZZLE_FIELD_RO(ScriptRegion, name),
                                           SIZZLE_FIELD_RO(ScriptRegion, displayName),
                                           SIZZLE_FIELD_RO(ScriptRegion, currencySymbol)};
const lua::Method kRegionFunctions[] = {{"New", r_New}};
const lua::Property kRegionStatics[] = {{"CurrentRegion", r_CurrentRegion, nullptr}};

// ---- Uri ----
bool SchemeChar(char c, bool first) {
    // A scheme must start with a letter; digits, '+', '-' and '.' are accepted after that. So "h2"
    // passes and "2h" does not.
    return std::isalpha(static_cast<unsigned char>(c)) ||
           (!first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
}
// Expects a lower-case scheme, which ParseUri provides by lowering it first. -1 stands for a
// scheme with no known default.
int DefaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}
}  // namespace

// An absolute address: scheme "://" [user "@"] host [":" port] [path] ["?" query] ["#" fragment].
// Nothing (and `error`) for anything else.
static std::optional<ScriptUri> ParseUri(std::string_view text, std::string* error) {
    // Lets each check report its reason and leave in one statement; error may be null when the
    // caller does not want the text.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (text.size() > 65519) return fail("longer than an address may be");
    // The cast to unsigned keeps bytes from 0x80 up, as in UTF-8 text, from looking negative and
    // being refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail("a space or control character");
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return fail("not an absolute address (no scheme)");
    for (size_t i = 0; i < colon; ++i)
        if (!SchemeChar(text[i], i == 0)) return fail("a scheme of letters, digits, '+', '-' and '.'");
    ScriptUri u;
    u.scheme.assign(text.substr(0, colon));
    for (char& c : u.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = text.substr(colon + 3);
    // The fragment is cut off first because a '?' after '#' belongs to it: in "a#b?c" there is no
    // query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        u.fragment.assign(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        u.query.assign(rest.substr(q));
        rest = rest.substr(0, q);
    }
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // An address without a path gets "/", so the path is never empty.
    u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // Splits at the last '@', so an earlier one stays in the user part: "a@b@host" gives "a@b" and
    // "host".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        u.userInfo.assign(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    // A bracketed host may contain colons, so it ends at ']' and not at a ':'. From "[::1]:8080"
    // the host is "[::1]", brackets included, and ":8080" is left for the port step.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return fail("an address in [ without its ]");
        host = authority.substr(0, close + 1);
        authority = authority.substr(close + 1);
        if (!authority.empty() && authority.front() != ':') return fail("text after the ] of the host");
    } else {
        const size_t p = authority.rfind(':');
        // host must be taken before authority is cut down to the port part. "h:80" gives "h" and
        // ":80"; with no colon the whole text is the host and authority becomes empty.
        host = authority.substr(0, p);
        authority = p == std::string_view::npos ? std::string_view() : authority.substr(p);
        // Another ':' would make the host's own text read as a port when the address is written
        // back (AbsoluteUri) and parsed again.
        if (host.find(':') != std::string_view::npos) return fail("a ':' in a host outside [ ]");
    }
    if (host.empty()) return fail("no host");
    u.host.assign(host);
    for (char& c : u.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The default goes in first, and a port written in the address then replaces it.
    u.port = DefaultPort(u.scheme);
    if (!authority.empty()) {
        // Skips the ':' that both branches above leave in front. A colon with nothing after it is
        // refused, not read as the default port.
        const std::string_view digits = authority.substr(1);
        // Five digits give at most 99999, so the sum below cannot overflow an int before the range
        // check.
        if (digits.empty() || digits.size() > 5) return fail("a port of 1 to 5 digits");
        int port = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return fail("a port of 1 to 5 digits");
            port = port * 10 + (c - '0');
        }
        if (port > 65535) return fail("a port above 65535");
        u.port = port;
    }
    return u;
}

namespace {
ScriptUri* Uri(lua_State* L) {
    return lua::check<ScriptUri*>(L, 1);
}
int u_New(lua_State* L) {
    std::string error;
    auto u = ParseUri(lua::check<std::string_view>(L, 1), &error);
    if (!u) return luaL_error(L, "invalid address: %s", error.c_str());
    return lua::push(L, std::make_shared<ScriptUri>(*u));
}
int u_AbsoluteUri(lua_State* L) {
    const ScriptUri* u = Uri(L);
    std::string text = u->scheme + "://";
    if (!u->userInfo.empty()) text += u->userInfo + "@";
    text += u->host;
    if (u->port != DefaultPort(u->scheme) && u->port >= 0) text += ":" + std::to_string(u->port);
    return lua::push(L, text + u->path + u->query + u->fragment);
}
int u_Escape(lua_State* L) {
    return lua::push(L, engine::PercentEncode(lua::check<std::string_view>(L, 1)));
}
// Percent escapes back to bytes; a "%" not followed by two hex digits stays as it is.
int u_Unescape(lua_State* L) {
    return lua::push(L, engine::PercentDecode(lua::check<std::string_view>(L, 1)));
}
int u_Port(lua_State* L) {
    return lua::push(L, Uri(L)->port);
}
// Every setter is null, so a script that wants a changed address has to build new text and call
// New. AbsoluteUri is put together again at each read.
const lua::Property kUriProperties[] = {
    {"Scheme", GetField<ScriptUri, std::string, &ScriptUri::scheme>, nullptr},
    {"UserInfo", GetField<ScriptUri, std::string, &ScriptUri::userInfo>, nullptr},
    {"Host", GetField<ScriptUri, std::string, &ScriptUri::host>, nullptr},
    {"Port", u_Port, nullptr},
    {"AbsolutePath", GetField<ScriptUri, std::string, &ScriptUri::path>, nullptr},
    {"Query", GetField<ScriptUri, std::string, &ScriptUri::query>, nullptr},
    {"Fragment", GetField<ScriptUri, std::string, &ScriptUri::fragment>, nullptr},
    {"AbsoluteUri", u_AbsoluteUri, nullptr},
};
const lua::Method kUriFunctions[] = {
    {"New", u_New}, {"EscapeDataString", u_Escape}, {"UnescapeDataString", u_Unescape}};

}  // namespace

// Enumeration gets functions alone, and Type has no New, so its values come from Of and GetType.
void wrap_Runtime(lua_State* L) {
    lua::Class<ScriptList>(L, "Sizzlewick.List")
        .Methods(kListMethods)
        .Properties(kListProperties)
        .Functions(kListFunctions)
        .Register();
    lua::Class<ScriptDictionary>(L, "Sizzlewick.Dictionary")
        .Methods(kDictMethods)
        .Properties(kDictProperties)
        .Functions(kDictFunctions)
        .Register();
    lua::Class<ScriptArray>(L, "Sizzlewick.Array")
        .Methods(kArrayMethods)
        .Properties(kArrayProperties)
        .Functions(kArrayFunctions)
        .Register();
    lua::Class<ScriptType>(L, "Sizzlewick.Type")
        .Properties(kTypeProperties)
        .Functions(kTypeFunctions)
        .Register();
    lua::Class<ScriptEnumeration>(L, "Sizzlewick.Enumeration").Functions(kEnumFunctions).Register();
    lua::Class<ScriptDelegate>(L, "Sizzlewick.Delegate")
        .Methods(kDelegateMethods)
        .Properties(kDelegateProperties)
        .Functions(kDelegateFunctions)
        .Register();
    lua::Class<ScriptRegion>(L, "Sizzlewick.RegionInfo")
        .Properties(kRegionProperties)
        .Functions(kRegionFunctions)
        .StaticProperties(kRegionStatics)
        .Register();
    lua::Class<ScriptUri>(L, "Sizzlewick.Uri").Properties(kUriProperties).Functions(kUriFunctions).Register();
}

}  // namespace sizzle::bindings
