// Text: a label in the UI.
#include "bindings/fields.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Text;

const lua::Property kProperties[] = {
    SIZZLE_FIELD(Text, text),
    SIZZLE_FIELD(Text, font),
    SIZZLE_FIELD(Text, fontSize),
    SIZZLE_FIELD(Text, fontStyle),
    SIZZLE_FIELD(Text, alignment),
    SIZZLE_FIELD(Text, lineSpacing),
    SIZZLE_FIELD(Text, supportRichText),
    SIZZLE_FIELD(Text, resizeTextForBestFit),
};

}  // namespace

void wrap_Text(lua_State* L) {
    lua::Class<Text>(L, "Text").Base("Graphic").Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
