#include "bindings/register_all.h"

// One line per wrap file: X(Name) declares and calls `void wrap_Name(lua_State*)` from
// bindings/wrap_Name.cpp. Files holding more than their own class: wrap_LuaManager.cpp
// (LuaState, GameManager, KController, TimerInfo, TimerManager), wrap_LuaBehaviour.cpp
// (BasePanel), wrap_Input.cpp (KeyCode), wrap_AudioSource.cpp (AudioListener); and the groups
// wrap_Rendering.cpp (Texture2D, Shader, Material, Renderer), wrap_Loading.cpp
// (AsynchronousOperation, WebDownload, AssetBundle, Resources), wrap_SceneRecords.cpp (Light,
// ParticleSystem, Animator, RenderTexture, Collider, Rigidbody, CharacterController,
// QualitySettings, RenderSettings), wrap_Runtime.cpp (List, Dictionary, Array, Type, Enumeration,
// Delegate, RegionInfo, Uri under Sizzlewick). A base class goes before the classes built on it. The
// framework's classes are here too; LuaManager's own RegisterFrameworkBindings then only adds
// their short global names (a second registration does nothing).
#define SIZZLE_BINDINGS(X)       \
    X(Values)                    \
    X(Object)                    \
    X(Component)                 \
    X(GameObject)                \
    X(Transform)                 \
    X(RectTransform)             \
    X(Time)                      \
    X(Screen)                    \
    X(Application)               \
    X(Camera)                    \
    X(Input)                     \
    X(SystemInformation)         \
    X(Rendering)                 \
    X(Loading)                   \
    X(SceneRecords)              \
    X(Runtime)                   \
    X(Animation)                 \
    X(Debuger)                   \
    X(Coroutine)                 \
    X(Tween)                     \
    X(Sprite)                    \
    X(UIEvent)                   \
    X(Canvas)                    \
    X(CanvasGroup)               \
    X(Graphic)                   \
    X(Image)                     \
    X(Text)                      \
    X(Selectable)                \
    X(Button)                    \
    X(Toggle)                    \
    X(ScrollRect)                \
    X(CustomScrollRect)          \
    X(CopyBtn)                   \
    X(JsonCheck)                 \
    X(GameData)                  \
    X(GameTool)                  \
    X(NativeTool)                \
    X(ConstantsTool)             \
    X(APIRequest)                \
    X(HttpAPIManager)            \
    X(TikoRenderOrderController) \
    X(GameMapMgrExtension)       \
    X(Framework)                 \
    X(AppConst)                  \
    X(Util)                      \
    X(LuaState)                  \
    X(LuaManager)                \
    X(GameManager)               \
    X(PanelManager)              \
    X(LuaBehaviour)              \
    X(BasePanel)                 \
    X(TimerInfo)                 \
    X(TimerManager)              \
    X(ThreadManager)             \
    X(ByteBuffer)                \
    X(NetworkManager)            \
    X(KController)               \
    X(LuaHelper)                 \
    X(ResourceManager)           \
    X(SoundManager)              \
    X(AudioSource)               \
    X(EffectPanel)               \
    X(LoadPanel)                 \
    X(CommonMsgBox)

namespace sizzle::bindings {

#define SIZZLE_DECLARE_WRAP(Name) void wrap_##Name(lua_State* L);
SIZZLE_BINDINGS(SIZZLE_DECLARE_WRAP)
#undef SIZZLE_DECLARE_WRAP

void RegisterAll(lua_State* L) {
#define SIZZLE_CALL_WRAP(Name) wrap_##Name(L);
    SIZZLE_BINDINGS(SIZZLE_CALL_WRAP)
#undef SIZZLE_CALL_WRAP
}

}  // namespace sizzle::bindings
