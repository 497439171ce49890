// Small pieces the invite panels share: pooled list rows cloned from a row template, avatars
// loaded into images, texts set null-safe, and the panel stack reached without a null check at
// every call.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace sizzle {

class UIManager;

namespace invite_ui {

// Row `index` of a pooled list, shown: the pooled row when there is one, else a clone of `tmpl`
// under `content` added to the pool. nullptr without a template or content.
engine::GameObject* Row(std::vector<engine::Ref<engine::GameObject>>& pool, size_t index,
                        engine::GameObject* tmpl, engine::Transform* content);
// Hides the pooled rows from `count` on.
void HideRowsFrom(std::vector<engine::Ref<engine::GameObject>>& pool, size_t count);
// Sets the text of the Text on `node` (or at `path` below it); nothing when missing.
void SetText(engine::GameObject* node, const std::string& text);
void SetText(engine::GameObject* node, const char* path, const std::string& text);
void SetText(engine::Text* text, const std::string& value);
// Loads the picture at `url` into the image at `width` × `height`; nothing for an empty address.
void LoadAvatar(engine::Image* image, const std::string& url, float width, float height);
// Runs `fn` with the panel stack when there is one.
void WithUI(const std::function<void(UIManager&)>& fn);

}  // namespace invite_ui
}  // namespace sizzle
