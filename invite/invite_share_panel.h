// InviteSharePanel: spreading the invite link on four channels: a composed share picture (the
// player's avatar and the link's QR code drawn on a 1080 × 1920 background) for a friend or the
// messaging app's timeline, the QR code alone, or the link copied. Pictures are saved where the
// phone's gallery finds them; a tips layer then offers to open one of the two chat apps.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/sprite.h"
#include "engine/ui.h"
#include "invite/share_picture.h"
#include "ui/ui_base.h"

namespace sizzle {

class InviteSharePanel : public UIBase {
public:
    static constexpr int kChannels = 4;
    static constexpr int kQrSize = 256;
    static constexpr float kAvatarSize = 185;
    static constexpr int kShareQrSize = 180;
    static constexpr int kShareWidth = 1080;
    static constexpr int kShareHeight = 1920;
    // The share button's caption per channel.
    static const std::array<const char*, kChannels> btnstrs;
    static constexpr const char* kQrSavedTip = "已保存到本地\n扫描二维码下载游戏";
    static constexpr const char* kLinkCopiedTip = "链接复制成功\n快发给你的微信好友吧！";
    // Shown instead of sharing while the invite record (and so the link) has not arrived.
    static constexpr const char* kNoLinkTip = "邀请链接获取中，请稍后再试";

    // The background picture (sprite name, set in the scene). Without one a plain picture of the
    // share size is used; another size is scaled to it.
    std::string shareTexture;
    // Channel button pictures, selected and not (sprite names, set in the scene).
    std::vector<std::string> selectSpr;
    std::vector<std::string> disSelectSpr;
    engine::Ref<engine::Button> btn_share;
    engine::Ref<engine::Image> avatar;
    engine::Ref<engine::Image> qrcode;
    std::vector<engine::Ref<engine::Button>> btnList;
    engine::Ref<engine::GameObject> tipspanel;
    // The selected channel; -1 until the panel is first shown.
    int curIndex = -1;

    void OnShow(const std::any& data) override;
    // Hidden: the QR pictures (256 × 256 each) are let go; showing the panel makes them again.
    void OnHideAnimatorFinished() override;
    void SelectChannel(int index);
    void OnClickShare();
    // The background the share pictures are drawn on (shared read-only by the process's Worlds).
    const engine::Texture2D* ShareBackground();
    // The share picture: the background and what the shares drew over it (kept, so each share
    // draws over the last).
    const SharePicture& Picture();
    // Where the last picture was saved ("" before any).
    const std::string& LastSavedPath() const { return lastSaved_; }

    SIZZLE_DERIVED_FIELDS(InviteSharePanel, UIBase, shareTexture, selectSpr, disSelectSpr)

protected:
    void Awake() override;
    // The record (and its link) may arrive after the panel opened: the QR follows the link.
    void Update() override;

private:
    // The QR pictures and the link text for the current invite link.
    void ShowLink(const std::string& link);
    std::string qrLink_;
    void CopyLink();
    template <class P>
    void SavePicture(const P& picture);
    std::shared_ptr<engine::Sprite> qrSprite_;
    std::unique_ptr<SharePicture> picture_;
    std::string lastSaved_;
};

}  // namespace sizzle
