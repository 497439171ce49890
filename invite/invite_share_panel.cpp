/*
 * Passes the invite link on as a composed picture, a bare QR code or copied text, with one of four
 * channels selected at a time. Showing the panel builds the QR sprite from the current link and
 * selects channel 0; Update rebuilds the sprite when the link changes, and hiding the panel drops
 * it. OnClickShare acts on the selected channel: it draws avatar and code over a background and
 * saves the result, saves the code alone, or copies the link. Scaled backgrounds are cached for
 * the whole process, while a panel keeps its own SharePicture from first use on.
 */
#include "invite/invite_share_panel.h"

#include <map>
#include <mutex>
#include <tuple>

#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/invite_controller.h"
#include "invite/invite_rows.h"
#include "invite/share_tool.h"
#include "invite/ui_tool.h"
#include "net/server_extension.h"
#include "ui/effect_panel.h"

namespace sizzle {

// Indexed by channel, in the same order as the btn_0 to btn_3 nodes and the cases in OnClickShare,
// so these have to be reordered together.
const std::array<const char*, InviteSharePanel::kChannels> InviteSharePanel::btnstrs = {
    "分享好友", "发朋友圈", "保存二维码", "复制链接"};

namespace {
std::string InviteUrl() {
    InviteController* c = InviteController::Instance();
    return c ? c->GetInviteUrl() : std::string();
}

// The share background scaled to the share picture's size, made once per process for each
// sprite and shared read-only by every World (as the atlases' pixels are): each panel keeps only
// what it drew over it (SharePicture). Keyed by the atlas's pixels (shared by the Worlds of a process) and
// the sprite's area; the entry keeps the atlas alive, so its pixels cannot be replaced under the key.
class ScaledBackgrounds {
public:
    // Looks the key up under the lock, scales without it and locks again to store, so a slow
    // scaling does not hold up another World's lookup. Two threads may both miss and scale the
    // same sprite: emplace leaves an entry that is already there, and the second caller still gets
    // its own equal copy. A failed copy or scaling is not stored, so a later call tries again.
    std::shared_ptr<const engine::Texture2D> Get(const std::shared_ptr<engine::Sprite>& sprite) {
        if (!sprite || !sprite->texture) return nullptr;
        const engine::Rect& r = sprite->rect;
        const Key key{sprite->texture->GetPixels32().data(), r.x, r.y, r.width, r.height};
        {
            std::lock_guard lock(mu_);
            if (auto it = entries_.find(key); it != entries_.end()) return it->second.scaled;
        }
        std::shared_ptr<const engine::Texture2D> scaled;
        if (auto copy = UITool::CopySprie2Texture(sprite.get())) {
            if (copy->width() != InviteSharePanel::kShareWidth ||
                copy->height() != InviteSharePanel::kShareHeight)
                scaled = UITool::ScaleTexture(*copy, InviteSharePanel::kShareWidth,
                                              InviteSharePanel::kShareHeight);
            else
                scaled = copy;
        }
        if (!scaled) return nullptr;
        std::lock_guard lock(mu_);
        // With eight entries held, the map is emptied before the next goes in. A panel still using
        // a dropped background has its own shared_ptr to it, so only the cache forgets it and a
        // later Get scales it anew.
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.emplace(key, Entry{sprite->texture, scaled});
        return scaled;
    }

private:
    using Key = std::tuple<const void*, float, float, float, float>;
    struct Entry {
        std::shared_ptr<engine::Texture2D> atlas;  // keeps the keyed pixels alive
        std::shared_ptr<const engine::Texture2D> scaled;
    };
    static constexpr size_t kMaxEntries = 8;
    std::mutex mu_;
    std::map<Key, Entry> entries_;
};

// The language lets one thread run a local static's initializer while others wait, so Worlds on
// different threads get the same cache.
ScaledBackgrounds& Backgrounds() {
    static auto* b = new ScaledBackgrounds();  // never destroyed: Worlds may end after main
    return *b;
}

// The plain picture shares are drawn on when the scene names no background, made once.
std::shared_ptr<const engine::Texture2D> PlainBackground() {
    static const auto* plain = [] {
        auto tex = engine::Texture2D::Create(InviteSharePanel::kShareWidth, InviteSharePanel::kShareHeight,
                                             "share_bg");
        tex->SetPixels32(std::vector<engine::Color32>(
            static_cast<size_t>(InviteSharePanel::kShareWidth) * InviteSharePanel::kShareHeight,
            engine::Color32(255, 241, 214, 255)));
        tex->Apply();
        return new std::shared_ptr<const engine::Texture2D>(std::move(tex));  // never destroyed
    }();
    return *plain;
}
}  // namespace

void InviteSharePanel::Awake() {
    btn_share = UITool::Find<engine::Button>(this, "Content/btn_share");
    avatar = UITool::Find<engine::Image>(this, "Content/share_img/avatar");
    qrcode = UITool::Find<engine::Image>(this, "Content/share_img/qrcode");
    tipspanel = UITool::Find(this, "Tips");
    btnList.clear();
    for (int i = 0; i < kChannels; ++i) {
        auto* b = UITool::Find<engine::Button>(this, "Content/btn_" + std::to_string(i));
        // A missing button still takes its place in the list, so entry i stays channel i;
        // SelectChannel skips the empty ones.
        btnList.emplace_back(b);
        UITool::BindClick(b, [this, i] { SelectChannel(i); });
    }
    UITool::BindClick(btn_share.get(), [this] { OnClickShare(); });
    UITool::BindClick(UITool::Find(this, "Content/share_url/btn_copy"), [this] { CopyLink(); });
    UITool::BindClick(UITool::Find(this, "Content/btn_cancel"), [this] { Back(); });
    UITool::BindClick(UITool::Find(this, "Tips/Content/btn_close"),
                      [this] { UITool::SetActive(tipspanel.get(), false); });
    UITool::BindClick(UITool::Find(this, "Tips/Content/btn_wx"), [] { ShareTool::OpenWx(); });
    UITool::BindClick(UITool::Find(this, "Tips/Content/btn_qq"), [] { ShareTool::OpenQQ(); });
}

// ShowLink comes first so that qrLink_ is set before curIndex leaves -1 and Update starts
// comparing links. A panel reopened on another channel goes back to channel 0.
void InviteSharePanel::OnShow(const std::any&) {
    ShowLink(InviteUrl());
    if (auto head = ServerExtension::GetHeadImgPath(); head && !head->empty())
        invite_ui::LoadAvatar(avatar.get(), *head, kAvatarSize, kAvatarSize);
    SelectChannel(0);
}

// The sprite is held by qrSprite_ and by both images, so all three must let go before its pixels
// can be freed. qrLink_ stays as it is: while the link is unchanged Update sees no reason to
// rebuild the code, and OnShow calls ShowLink in any case.
void InviteSharePanel::OnHideAnimatorFinished() {
    UIBase::OnHideAnimatorFinished();
    qrSprite_.reset();
    if (qrcode) qrcode->sprite(nullptr);
    if (auto* big = UITool::Find<engine::Image>(this, "Content/share_qrcode")) big->sprite(nullptr);
}

void InviteSharePanel::ShowLink(const std::string& link) {
    qrLink_ = link;
    // Cleared first, so that an empty link or a failed encoding leaves both images blank rather
    // than showing the previous link's code. OnClickShare takes the null sprite as nothing to
    // share on channels 0 to 2.
    qrSprite_.reset();
    if (!link.empty())
        if (auto qr = UITool::GetQRCode2D(link, kQrSize, kQrSize))
            qrSprite_ = engine::Sprite::Create(qr, "invite_qrcode");
    if (qrcode) qrcode->sprite(qrSprite_);
    if (auto* big = UITool::Find<engine::Image>(this, "Content/share_qrcode")) big->sprite(qrSprite_);
    invite_ui::SetText(UITool::Find(this, "Content/share_url/text_url"), link);
}

void InviteSharePanel::Update() {
    if (curIndex < 0) return;  // not shown yet
    if (std::string link = InviteUrl(); link != qrLink_) ShowLink(link);
}

// Does nothing for the current channel or an index outside 0 to 3. For index 2, button 2 takes
// selectSpr[2] and the others disSelectSpr[i]; a button without an image, or past the end of its
// name list, keeps its look.
void InviteSharePanel::SelectChannel(int index) {
    if (index == curIndex || index < 0 || index >= kChannels) return;
    curIndex = index;
    for (int i = 0; i < kChannels && static_cast<size_t>(i) < btnList.size(); ++i) {
        engine::Button* b = btnList[static_cast<size_t>(i)].get();
        auto* img = b ? b->GetComponent<engine::Image>() : nullptr;
        const auto& names = i == index ? selectSpr : disSelectSpr;
        if (!img || static_cast<size_t>(i) >= names.size()) continue;
        img->spriteName = names[static_cast<size_t>(i)];
        img->SetNativeSize();
    }
    if (btn_share)
        if (auto* caption = btn_share->gameObject()->GetComponentInChildren<engine::Text>(true))
            caption->text = btnstrs[static_cast<size_t>(index)];
    // Channels 0 and 1 share the composed preview, so exactly one of the three previews is
    // switched on for a valid index.
    UITool::SetActive(UITool::Find(this, "Content/share_img"), index == 0 || index == 1);
    UITool::SetActive(UITool::Find(this, "Content/share_qrcode"), index == 2);
    UITool::SetActive(UITool::Find(this, "Content/share_url"), index == 3);
}

// Chooses the background once and keeps it with the panel, so changing shareTexture after the
// first call has no effect. An empty name, a sprite not found and a failed scaling all end at the
// plain background.
const SharePicture& InviteSharePanel::Picture() {
    if (picture_) return *picture_;
    std::shared_ptr<engine::Sprite> sprite;
    if (auto* lib = world()->Find<engine::SpriteLibrary>(); lib && !shareTexture.empty())
        sprite = lib->FindSprite(shareTexture);
    std::shared_ptr<const engine::Texture2D> background = Backgrounds().Get(sprite);
    if (!background) background = PlainBackground();
    picture_ = std::make_unique<SharePicture>(std::move(background));
    return *picture_;
}

const engine::Texture2D* InviteSharePanel::ShareBackground() {
    return Picture().background();
}

// A template because channels 0 and 1 save a SharePicture, which is composed row by row, while
// channel 2 saves an ordinary texture.
template <class P>
void InviteSharePanel::SavePicture(const P& picture) {
    lastSaved_ = UITool::SaveTexture2Local(picture, ServerExtension::GetUserID().value_or(""));
}

void InviteSharePanel::OnClickShare() {
    // No link yet: a picture without a QR (or a copied empty link) shares nothing.
    if (qrLink_.empty() || (curIndex != 3 && !qrSprite_)) {
        EffectPanel::ShowTips(kNoLinkTip);
        return;
    }
    switch (curIndex) {
        case 0:
        case 1: {
            // Asked before any drawing, so a refused permission leaves picture_ untouched.
            if (!ShareTool::IsFilePermission()) return;
            std::shared_ptr<engine::Texture2D> face;
            engine::Vector2 facePos, qrPos;
            if (avatar) {
                engine::RectTransform* rt = avatar->rectTransform();
                // The avatar is scaled to its layout size, one unit to a pixel, with fractions cut
                // off: 185.7 gives 185.
                if (auto copy = UITool::CopySprie2Texture(avatar->sprite()); copy && rt)
                    face = UITool::ScaleTexture(*copy, static_cast<int>(rt->sizeDelta().x),
                                                static_cast<int>(rt->sizeDelta().y));
                facePos = {avatar->transform()->localPosition().x, avatar->transform()->localPosition().y};
            }
            // The code is drawn again at the picture's size, whole pixels to a module: scaling
            // the shown sprite's pixels would blur long links (many modules) past reading.
            std::shared_ptr<engine::Texture2D> qr = UITool::GetQRCode2D(qrLink_, kShareQrSize, kShareQrSize);
            if (qrcode)
                qrPos = {qrcode->transform()->localPosition().x, qrcode->transform()->localPosition().y};
            // Called for its effect: picture_ is null until Picture() makes it, and the Draw calls
            // below use it directly. The avatar is drawn first, so the code stays readable on top
            // if the two overlap.
            Picture();
            if (face) picture_->Draw(*face, facePos);
            if (qr) picture_->Draw(*qr, qrPos);
            SavePicture(*picture_);
            UITool::SetActive(tipspanel.get(), true);
            return;
        }
        case 2: {
            if (!ShareTool::IsFilePermission()) return;
            if (auto copy = UITool::CopySprie2Texture(qrSprite_.get())) SavePicture(*copy);
            EffectPanel::ShowTips(kQrSavedTip);
            UITool::SetActive(tipspanel.get(), true);
            return;
        }
        case 3:
            CopyLink();
            return;
        default:
            return;
    }
}

// Reached from channel 3 and also straight from the btn_copy node, which bypasses the check in
// OnClickShare; hence its own test for an empty link.
void InviteSharePanel::CopyLink() {
    if (InviteUrl().empty()) {
        EffectPanel::ShowTips(kNoLinkTip);
        return;
    }
    if (world()->platform() == engine::Platform::Android) ShareTool::SetClipText(InviteUrl());
    EffectPanel::ShowTips(kLinkCopiedTip);
}

}  // namespace sizzle
