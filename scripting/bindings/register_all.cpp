/*
 * Registers script classes by expanding one list twice: first into a declaration of each wrap
 * function, then into a call to each in list order. A listed name whose wrap function is not
 * defined anywhere still compiles here and fails only at link time.
 */
#include "scripting/bindings/register_all.h"

// One line per wrap file: X(Name) declares and calls `void wrap_Name(lua_State*)` from
// scripting/bindings/wrap_Name.cpp. A base class goes before the classes built on it.
#define SIZZLE_BINDINGS(X) \
    X(Values)              \
    X(Object)              \
    X(Component)           \
    X(GameObject)          \
    X(Transform)           \
    X(RectTransform)       \
    X(Time)                \
    X(Screen)              \
    X(Application)         \
    X(Debuger)             \
    X(Coroutine)           \
    X(Tween)               \
    X(Sprite)              \
    X(UIEvent)             \
    X(Canvas)              \
    X(CanvasGroup)         \
    X(Graphic)             \
    X(Image)               \
    X(Text)                \
    X(Selectable)          \
    X(Button)              \
    X(Toggle)              \
    X(ScrollRect)          \
    X(CustomScrollRect)    \
    X(CopyBtn)             \
    X(JsonCheck)           \
    X(GameData)            \
    X(GameTool)            \
    X(NativeTool)          \
    X(ConstantsTool)       \
    X(APIRequest)          \
    X(HttpAPIManager)      \
    X(TikoRenderOrderController) \
    X(GameMapMgrExtension)

namespace sizzle::bindings {

#define SIZZLE_DECLARE_WRAP(Name) void wrap_##Name(lua_State* L);
// The declarations expand inside sizzle::bindings, so the definitions must lie in that namespace
// too; X(Time) becomes void wrap_Time(lua_State* L);.
SIZZLE_BINDINGS(SIZZLE_DECLARE_WRAP)
#undef SIZZLE_DECLARE_WRAP

void RegisterAll(lua_State* L) {
#define SIZZLE_CALL_WRAP(Name) wrap_##Name(L);
    // Expands to wrap_Values(L); wrap_Object(L); and so on, which is why the parameter must be
    // called L.
    SIZZLE_BINDINGS(SIZZLE_CALL_WRAP)
#undef SIZZLE_CALL_WRAP
}

}  // namespace sizzle::bindings
