#include "invite/invite_rows.h"

#include "engine/template.h"
#include "engine/ui.h"
#include "invite/ui_tool.h"
#include "scripting/image_downloader.h"
#include "ui/ui_manager.h"

namespace sizzle::invite_ui {

engine::GameObject* Row(std::vector<engine::Ref<engine::GameObject>>& pool, size_t index,
                        engine::GameObject* tmpl, engine::Transform* content) {
    engine::GameObject* row = index < pool.size() ? pool[index].get() : nullptr;
    if (!row) {
        if (!tmpl || !content) return nullptr;
        row = engine::Instantiate(tmpl, content);
        if (!row) return nullptr;
        row->name(tmpl->name());
        if (index < pool.size())
            pool[index] = row;
        else
            pool.emplace_back(row);
    }
    UITool::SetActive(row, true);
    // Rows hang one below the other from the content's anchored point (the top of the list), as
    // a vertical layout places them; the content reaches down past the last row, so that its
    // scroll view can show every row and springs back to the top, not to the middle.
    engine::RectTransform* at = row->rectTransform();
    const engine::RectTransform* first = tmpl ? tmpl->rectTransform() : nullptr;
    engine::RectTransform* box = content ? content->gameObject()->rectTransform() : nullptr;
    if (at && first && box) {
        const float h = first->sizeDelta().y;
        const engine::Vector2 top = first->anchoredPosition();
        at->anchoredPosition({top.x, top.y - h * static_cast<float>(index)});
        const float reach = -top.y + h / 2 + h * static_cast<float>(index);
        box->pivot({box->pivot().x, 1});
        if (reach > box->sizeDelta().y) box->sizeDelta({box->sizeDelta().x, reach});
    }
    return row;
}

void HideRowsFrom(std::vector<engine::Ref<engine::GameObject>>& pool, size_t count) {
    for (size_t i = count; i < pool.size(); ++i) UITool::SetActive(pool[i].get(), false);
}

void SetText(engine::Text* text, const std::string& value) {
    if (text) text->text = value;
}

void SetText(engine::GameObject* node, const std::string& text) {
    SetText(node ? node->GetComponent<engine::Text>() : nullptr, text);
}

void SetText(engine::GameObject* node, const char* path, const std::string& text) {
    // A missing node or path becomes null and passes down the overloads to the Text version, which
    // ignores it.
    engine::Transform* t = node ? node->transform()->Find(path) : nullptr;
    SetText(t ? t->gameObject() : nullptr, text);
}

void LoadAvatar(engine::Image* image, const std::string& url, float width, float height) {
    if (!image || url.empty()) return;
    if (ImageDownloader* d = ImageDownloader::Instance()) d->Load(image, url, width, height);
}

void WithUI(const std::function<void(UIManager&)>& fn) {
    if (UIManager* m = UIManager::instance()) fn(*m);
}

}  // namespace sizzle::invite_ui
