// Sharing: QR codes of the invite link (decoded back with zbar), the share picture composed on
// its background and saved where the gallery finds it, the media scan and clipboard calls to the
// simulated share class, the channel buttons and the picture file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/native.h"
#include "invite/invite_share_panel.h"
#include "invite/share_picture.h"
#include "invite/share_tool.h"
#include "invite/ui_tool.h"
#include "platform/simulated_phone.h"
#include "tests/invite/invite_world.h"
#include "tests/invite/qr_decode.h"

using namespace sizzle;
using invitetest::DecodeQr;
using invitetest::DecodeQrFile;
using invitetest::InviteWorld;
using invitetest::Record;

namespace {

// 38 bytes long. Tests compare it whole with decoded QR text, the link label and the clipboard, so
// any change made to the link on its way fails them.
const std::string kLink = "http://127.0.0.1:18630/invite/SZ100001";
// 2026-01-07 03:04:05 in Asia/Shanghai.
constexpr double kSeventhAt030405 = 1767726245;

// One colour everywhere, so a single pixel read tells whether this picture or what lies beneath it
// is at that spot. The cast makes the size product a size_t rather than an int.
std::shared_ptr<engine::Texture2D> Solid(int w, int h, engine::Color32 c) {
    auto t = engine::Texture2D::Create(w, h);
    t->SetPixels32(std::vector<engine::Color32>(static_cast<size_t>(w) * h, c));
    return t;
}

// Every pixel gets a colour of its own up to 256 × 256, because x * 7 and y * 5 do not repeat
// modulo 256 in that range. A drawing shifted by one pixel therefore shows. For instance (40, 3)
// gives red 280 - 256 = 24, green 15 and blue 43.
std::shared_ptr<engine::Texture2D> Pattern(int w, int h) {
    auto t = engine::Texture2D::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel32(x, y,
                          engine::Color32(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
                                          static_cast<uint8_t>(x ^ y), 255));
    return t;
}

// Opens the share panel in a world whose clock stands at a known second. The order matters: the
// phone goes in first, then the record with the link arrives, then the panel opens, and only after
// Settle is it looked up. Tests thus start with a visible panel that already has its link.
class SharePanel : public ::testing::Test {
protected:
    explicit SharePanel(bool permission = true) : u(Options()) {
        platform::Profile p;
        p.crash_handler = false;
        p.file_permission = permission;
        phone = &platform::InstallSimulatedPhone(u.world(), p);
        u.controller()->OnFetchInfo(Record({{"invite_url", kLink}}));
        u.manager()->ShowInviteShare();
        u.Settle();
        panel = u.Get<InviteSharePanel>("InviteSharePanel");
    }
    // Static because the constructor calls it to build u, before the fixture is complete. It also
    // serves a test that needs a second world with the same clock.
    static sizzle::testing::TestWorldOptions Options() {
        sizzle::testing::TestWorldOptions o;
        o.startUnixTime = kSeventhAt030405;
        return o;
    }
    // Joined without a separator, so the storage root has to end in a slash for this to match the
    // path the panel reports.
    std::string Folder() const { return UITool::StorageRoot() + "DCIM/Game"; }
    // Declared before the two raw pointers, which the constructor body fills from this world. The
    // fixture never deletes them.
    InviteWorld u;
    platform::SimulatedPhone* phone = nullptr;
    InviteSharePanel* panel = nullptr;
};

// TEST_F builds its fixture without arguments, so the refused permission needs a class of its own.
// It has to be set this early because the phone is installed in the base constructor.
class SharePanelWithoutPermission : public SharePanel {
protected:
    SharePanelWithoutPermission() : SharePanel(false) {}
};

}  // namespace

TEST(QrCode, EncodesTheLinkSoThatAReaderGetsItBack) {
    sizzle::testing::TestWorld w;
    // Three lengths, 38, 148 and 1 bytes, so that the code's size in modules varies while the
    // picture stays 256 × 256.
    for (const std::string& text :
         {kLink, std::string("https://example.invalid/i?c=") + std::string(120, 'x'), std::string("A")}) {
        auto tex = UITool::GetQRCode2D(text, 256, 256);
        ASSERT_TRUE(tex);
        EXPECT_EQ(DecodeQr(*tex), std::vector<std::string>{text}) << text;
    }
    // Whole modules only: no margin, centred, the corners around the code white.
    auto px = UITool::GeneQRCode(kLink, 256, 256);
    // Must stop the test on failure: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(px.size(), 256u * 256u);
    EXPECT_EQ(px.front(), engine::Color32(255, 255, 255, 255));
    EXPECT_EQ(px.back(), engine::Color32(255, 255, 255, 255));
}

// A reader also takes mirrored codes, so the picture's orientation is checked by its finder
// patterns: seen upright, they sit top-left, top-right and bottom-left.
TEST(QrCode, PictureIsUprightAsViewed) {
    sizzle::testing::TestWorld w;
    auto tex = UITool::GetQRCode2D(kLink, 256, 256);
    // y counts upwards from the bottom row, so the top edge of the code as seen is maxY, not minY.
    auto black = [&](int x, int y) { return tex->GetPixel32(x, y).r < 128; };
    // Starting values lie outside the picture, so the first black pixel replaces all four. With no
    // black pixel maxX stays -1 and the assertion after the loop ends the test.
    int minX = 256, maxX = -1, minY = 256, maxY = -1;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (black(x, y))
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                maxY = std::max(maxY, y);
    ASSERT_GT(maxX, minX);
    // Walks right from the top-left black corner. A finder's outer side is 7 modules long and
    // white follows it, so the run gives the module size. A code of 29 modules at 8 pixels each
    // has run 56, s = 8 and n = 232 / 8 = 29.
    int run = 0;
    while (black(minX + run, maxY)) ++run;
    const int s = run / 7, n = (maxX - minX + 1) / s;
    // A remainder here or in the next check would mean modules of uneven width, and module() would
    // then sample the wrong places.
    ASSERT_EQ(run % 7, 0);
    EXPECT_EQ((maxX - minX + 1) % s, 0);
    // Left white margin against the right one. A code 232 pixels wide covers columns 12 to 243,
    // and 255 - 243 is 12 again.
    EXPECT_EQ(minX, 255 - maxX) << "centred";
    // Module (row from the top, column) as seen.
    auto module = [&](int r, int c) { return black(minX + c * s + s / 2, maxY - (r * s + s / 2)); };
    // Compares a 7 × 7 block, its top-left module at (r0, c0), with the finder pattern. Each
    // module is sampled near its middle, away from its borders.
    auto finder = [&](int r0, int c0) {
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                // Distance to the nearest side of the block: 0 is the black frame, 1 the white
                // ring, 2 and 3 the black core. Module (0, 3) has ring 0, (1, 3) has 1 and (3, 3)
                // has 3.
                int ring = std::min({r, c, 6 - r, 6 - c});
                if (module(r0 + r, c0 + c) != (ring != 1)) return false;
            }
        return true;
    };
    EXPECT_TRUE(finder(0, 0));
    EXPECT_TRUE(finder(0, n - 7)) << "top right";
    EXPECT_TRUE(finder(n - 7, 0)) << "bottom left";
    // The corner without a finder settles the orientation. Turned upside down by a vertical flip,
    // the picture would have its gap at the top right instead.
    EXPECT_FALSE(finder(n - 7, n - 7));
}

TEST(QrCode, TextThatCannotBeEncodedGivesAWhitePicture) {
    sizzle::testing::TestWorld w;
    // One text is empty, the other is longer than the 2953 bytes a code can hold. Both still give
    // a full-sized pixel array, so callers cannot tell failure by its size.
    for (const std::string& text : {std::string(), std::string(8000, 'z')}) {
        auto px = UITool::GeneQRCode(text, 64, 64);
        ASSERT_EQ(px.size(), 64u * 64u);
        for (auto& c : px) ASSERT_EQ(c, engine::Color32(255, 255, 255, 255));
    }
    // An impossible size is treated differently from impossible text: no pixels at all here, and a
    // null texture from GetQRCode2D below.
    EXPECT_TRUE(UITool::GeneQRCode(kLink, 0, 10).empty());
    EXPECT_FALSE(UITool::GetQRCode2D(kLink, -1, 10));
}

TEST(SharePicture, FileNameHasLocalDayAndTimeWithoutLeadingZeros) {
    struct Case {
        double unix;
        const char* name;
    };
    // The name is day, hour, minute and second run together. The first case is day 7 at 3:4:5,
    // hence 7345; the last is midnight on day 1, hence 1000. In UTC that last moment is still
    // 16:00 on day 31, so a name made from UTC would fail.
    for (const Case& k : {Case{kSeventhAt030405, "image7345.png"}, Case{1769875199, "image31235959.png"},
                          Case{1767196800, "image1000.png"}}) {
        sizzle::testing::TestWorldOptions o;
        o.startUnixTime = k.unix;
        sizzle::testing::TestWorld w(o);
        EXPECT_EQ(UITool::LocalImageName(), k.name) << static_cast<int64_t>(k.unix);
    }
}

TEST(SharePicture, AvatarAndQrLandCentredOnTheirPositions) {
    sizzle::testing::TestWorld w;
    auto target = Solid(1080, 1920, {10, 10, 10, 255});
    auto face = Solid(185, 185, {200, 0, 0, 255});
    auto qr = Solid(180, 180, {0, 0, 200, 255});
    // Positions are offsets of a picture's centre from the target's centre at (540, 960). The QR
    // is 180 wide, so half is 90: its left edge is 540 - 100.7 - 90 = 349.3 and its bottom edge
    // 960 - 520 - 90 = 350.
    UITool::CreateShareImage(target.get(), face.get(), {0, 560}, qr.get(), {-100.7f, -520});
    // 540 - 92 = 448 .. 632 wide, 960 + 560 - 92 = 1428 .. 1612 high.
    EXPECT_EQ(target->GetPixel32(448, 1428), engine::Color32(200, 0, 0, 255));
    EXPECT_EQ(target->GetPixel32(632, 1612), engine::Color32(200, 0, 0, 255));
    // One pixel outside each of the two corners just checked, which pins the width and height to
    // exactly 185.
    EXPECT_EQ(target->GetPixel32(447, 1428), engine::Color32(10, 10, 10, 255));
    EXPECT_EQ(target->GetPixel32(633, 1612), engine::Color32(10, 10, 10, 255));
    // -100.7 + 450 = 349.3, truncated to 349.
    EXPECT_EQ(target->GetPixel32(349, 350), engine::Color32(0, 0, 200, 255));
    EXPECT_EQ(target->GetPixel32(348, 350), engine::Color32(10, 10, 10, 255));
    // Counts from the target's creation, so both drawings must share one apply, and filling the
    // target in Solid must not add to the number.
    EXPECT_EQ(target->version(), 1) << "applied once";
    // A picture partly off the target is cut, not dropped.
    UITool::CreateShareImage(target.get(), nullptr, {}, qr.get(), {-540, 0});
    // Centred on the left edge, the QR would cover columns -90 to 89. Column 0 showing its colour
    // proves that the inner half was still drawn.
    EXPECT_EQ(target->GetPixel32(0, 960), engine::Color32(0, 0, 200, 255));
    // The private copy for the messaging app's image send.
    const std::string path = UITool::GetShareImage(target.get(), nullptr, {}, qr.get(), {0, 0});
    EXPECT_EQ(path, w->persistentDataPath() + "/share.png");
    engine::Texture2D back(0, 0);
    ASSERT_TRUE(back.LoadImage(*engine::ReadFile(path)));
    EXPECT_EQ(back.GetPixel32(540, 960), engine::Color32(0, 0, 200, 255));
}

// The share picture kept as its background and what was drawn over it composes to exactly the
// picture drawn on a full copy of the background, draw after draw (each share draws over the
// last), and saves to the same PNG bytes; a drawing wholly covered by a later one is let go.
TEST(SharePicture, KeptDrawingsComposeToThePictureDrawnOnAFullCopy) {
    // pos is the offset of the picture's centre from the background's centre, as in
    // CreateShareImage. It may have fractions and may lie outside the background.
    struct Draw {
        int w, h;
        engine::Vector2 pos;
        engine::Color32 colour;
    };
    // kept is the number of drawings still held after the last draw, not the number made.
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        size_t kept;
    };
    // Blue is half transparent on purpose. Where it covers red, red is let go and the result must
    // still match, which works only if a drawing replaces the pixels under it instead of blending
    // with them.
    const engine::Color32 red(200, 0, 0, 255), blue(0, 0, 200, 128), green(0, 150, 0, 255);
    // In the edge case the three pictures cross the left edge, the top edge and the bottom right
    // corner. In the last case each 8 × 8 draw covers the 8 × 8 before it and each 6 × 6 the 6 × 6
    // before it, so six draws leave two: the green one and the last blue one.
    const Case cases[] = {
        {"one inside", {{9, 7, {3, -4}, red}}, 1},
        {"off every edge", {{20, 9, {-35, 0}, red}, {9, 30, {0, 22}, blue}, {25, 25, {40, -30}, green}}, 3},
        {"wholly outside", {{5, 5, {500, 0}, red}}, 0},
        {"overlapping, not covering", {{12, 12, {0, 0}, red}, {12, 12, {5.9f, -3.2f}, blue}}, 2},
        {"covered by a later one", {{6, 6, {1, 1}, red}, {18, 18, {0, 0}, blue}}, 1},
        {"the same share three times",
         {{8, 8, {-10, 12}, red},
          {6, 6, {9, -9}, blue},
          {8, 8, {-10, 12}, red},
          {6, 6, {9, -9}, blue},
          {8, 8, {-10, 12}, green},
          {6, 6, {9, -9}, blue}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<const engine::Texture2D> background = Pattern(61, 40);
        // Has to be a deep copy. If it shared pixels with the background, drawing on it would
        // alter the background too, and the final comparison with a new Pattern would fail.
        auto full = std::make_shared<engine::Texture2D>(*background);
        SharePicture picture(background);
        for (const Draw& d : c.draws) {
            // Destroyed at the end of this pass, while the rows are read after the loop.
            // SharePicture therefore has to hold the drawn pixels itself and not a pointer to this
            // texture.
            auto pic = Solid(d.w, d.h, d.colour);
            UITool::CreateShareImage(full.get(), nullptr, {}, pic.get(), d.pos);
            picture.Draw(*pic, d.pos);
        }
        EXPECT_EQ(picture.drawings(), c.kept);
        // Checked before reading rows, since Row writes into a buffer sized for exactly 61 pixels.
        ASSERT_EQ(picture.width(), 61);
        ASSERT_EQ(picture.height(), 40);
        std::vector<engine::Color32> row(61);
        for (int y = 0; y < 40; ++y) {
            picture.Row(y, row.data());
            for (int x = 0; x < 61; ++x) {
                ASSERT_EQ(row[static_cast<size_t>(x)], full->GetPixel32(x, y)) << x << "," << y;
                ASSERT_EQ(picture.GetPixel32(x, y), full->GetPixel32(x, y)) << x << "," << y;
            }
        }
        // Both encoder settings are compared, each with the same setting on the full copy, as the
        // two need not give equal bytes.
        for (bool fast : {false, true}) EXPECT_EQ(picture.EncodeToPNG(fast), full->EncodeToPNG(fast)) << fast;
        EXPECT_EQ(background->GetPixels32(), Pattern(61, 40)->GetPixels32())
            << "the background is not written";
    }
    EXPECT_EQ(SharePicture(nullptr).EncodeToPNG(), std::vector<uint8_t>{}) << "no background, no picture";
}

// Two clients of one process share one background; the saved picture is the background with the
// avatar and the code drawn on it, byte for byte.
TEST_F(SharePanel, WorldsShareTheBackgroundAndTheSavedBytesAreTheComposedPicture) {
    auto face = engine::Sprite::Create(Solid(64, 64, {220, 30, 30, 255}), "face");
    panel->avatar->sprite(face);
    const engine::Texture2D* background = panel->ShareBackground();
    ASSERT_NE(background, nullptr);
    // A copy of the pixels taken before the click, since the pointer alone could not show that
    // sharing had written to the background.
    const std::vector<engine::Color32> before = background->GetPixels32();
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    auto saved = engine::ReadFile(panel->LastSavedPath());
    ASSERT_TRUE(saved);

    auto full = std::make_shared<engine::Texture2D>(*background);
    // Repeats the panel's steps by hand: sprite to texture, then scaled to 185 × 185. The scaling
    // and the QR size must match the panel's, or the PNG bytes differ.
    auto scaledFace = UITool::ScaleTexture(*UITool::CopySprie2Texture(face.get()), 185, 185);
    auto qr = UITool::GetQRCode2D(kLink, InviteSharePanel::kShareQrSize, InviteSharePanel::kShareQrSize);
    // The elements' local positions serve directly as drawing offsets, so moving the avatar or the
    // code in the panel's layout moves it in the saved picture as well.
    const auto at = [](engine::Component* c) {
        return engine::Vector2{c->transform()->localPosition().x, c->transform()->localPosition().y};
    };
    UITool::CreateShareImage(full.get(), scaledFace.get(), at(panel->avatar.get()), qr.get(),
                             at(panel->qrcode.get()));
    // Uses the fast encoding because the bytes are compared, not the pixels: the saved file has to
    // come from the same encoder setting.
    const std::vector<uint8_t> want = full->EncodeToPNG(true);
    // ReadFile gives char and the encoder uint8_t. Where char is signed, the first PNG byte 0x89
    // would read as -119 against 137 without the cast. The four-iterator form also fails on
    // unequal lengths instead of reading past the shorter range.
    EXPECT_TRUE(std::equal(saved->begin(), saved->end(), want.begin(), want.end(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
        << "saved " << saved->size() << " bytes, composed " << want.size();
    EXPECT_EQ(background->GetPixels32(), before) << "the shared background is read-only";

    // Lives at the same time as the fixture's world. The comparison is of addresses, so a second
    // background with equal pixels would fail.
    InviteWorld other(Options());
    other.controller()->OnFetchInfo(Record({{"invite_url", kLink}}));
    other.manager()->ShowInviteShare();
    other.Settle();
    EXPECT_EQ(other.Get<InviteSharePanel>("InviteSharePanel")->ShareBackground(), background);
}

TEST_F(SharePanel, FriendChannelSavesTheComposedPictureAndTheQrReadsBack) {
    auto face = engine::Sprite::Create(Solid(64, 64, {220, 30, 30, 255}), "face");
    panel->avatar->sprite(face);
    ASSERT_EQ(panel->curIndex, 0);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    // The clock must still be within second 03:04:05 when the click saves, so opening and settling
    // the panel may not use up a full second.
    const std::string path = Folder() + "/image7345.png";
    EXPECT_EQ(panel->LastSavedPath(), path);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(phone->record().scannedFiles, std::vector<std::string>{path}) << "announced to the gallery";
    EXPECT_TRUE(u.world().log().Contains(">>>>>>>vexa<<<<<保存图片到本地:" + path));
    EXPECT_TRUE(u.Shown("InviteSharePanel/Tips"));

    auto bytes = engine::ReadFile(path);
    engine::Texture2D saved(0, 0);
    // bytes is tested first, so a missing file fails the assertion and is never dereferenced.
    ASSERT_TRUE(bytes && saved.LoadImage(*bytes));
    EXPECT_EQ(saved.width(), 1080);
    EXPECT_EQ(saved.height(), 1920);
    EXPECT_EQ(DecodeQr(saved), std::vector<std::string>{kLink});
    // The avatar, scaled to its element's 185 × 185, centred on (0, 560) from the centre.
    EXPECT_EQ(saved.GetPixel32(540, 1520), engine::Color32(220, 30, 30, 255));
    EXPECT_EQ(saved.GetPixel32(540 - 92, 1520), engine::Color32(220, 30, 30, 255));
    // The avatar covers columns 448 to 632 and this is column 446. Its neighbour 447 is not
    // tested, which leaves one pixel of play at the edge.
    EXPECT_NE(saved.GetPixel32(540 - 94, 1520), engine::Color32(220, 30, 30, 255));

    ASSERT_TRUE(u.Click("InviteSharePanel/Tips/Content/btn_wx"));
    ASSERT_TRUE(u.Click("InviteSharePanel/Tips/Content/btn_qq"));
    EXPECT_EQ(phone->record().wxOpens, 1);
    EXPECT_EQ(phone->record().qqOpens, 1);
    ASSERT_TRUE(u.Click("InviteSharePanel/Tips/Content/btn_close"));
    EXPECT_FALSE(u.Shown("InviteSharePanel/Tips"));
}

// Links from short to the most a code holds (2953 bytes at level L, 177 modules): the composed
// picture draws the code at whole pixels per module, so a reader gets every one of them back.
TEST_F(SharePanel, EveryLinkACodeHoldsReadsBackFromTheComposedPicture) {
    // 41 bytes. Filling up with 'q' to the wanted total gives one 'q' for the shortest link and
    // 2912 for the longest, which reaches the 2953-byte limit exactly.
    const std::string base = "http://127.0.0.1:18630/invite/SZ100001?c=";
    for (size_t bytes :
         {base.size() + 1, size_t{300}, size_t{644}, size_t{700}, size_t{1500}, size_t{2953}}) {
        const std::string link = base + std::string(bytes - base.size(), 'q');
        // The panel stays open for the whole loop, so each pass also checks that a new record
        // replaces the QR already on display.
        u.controller()->OnFetchInfo(Record({{"invite_url", link}}));
        u.Settle();
        ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
        auto file = engine::ReadFile(panel->LastSavedPath());
        engine::Texture2D saved(0, 0);
        ASSERT_TRUE(file && saved.LoadImage(*file));
        EXPECT_EQ(DecodeQr(saved), std::vector<std::string>{link}) << bytes << " bytes";
        u.world().RunFor(1.0);  // the next save gets a file of its own second
    }
}

TEST_F(SharePanel, PlayerWithoutAvatarStillGetsThePictureWithTheQr) {
    // Channel 1 has its own caption but composes the same kind of picture as channel 0. The
    // fixture sets no avatar sprite, so only the code is drawn.
    panel->SelectChannel(1);
    EXPECT_EQ(u.Get<engine::Text>("InviteSharePanel/Content/btn_share/Text")->text, "发朋友圈");
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    ASSERT_FALSE(panel->LastSavedPath().empty());
    engine::Texture2D saved(0, 0);
    ASSERT_TRUE(saved.LoadImage(*engine::ReadFile(panel->LastSavedPath())));
    EXPECT_EQ(DecodeQr(saved), std::vector<std::string>{kLink});
    // (540, 1520) is where the avatar's centre would be, 560 above the middle, so an untouched
    // background there means that it was skipped.
    EXPECT_EQ(saved.GetPixel32(540, 1520), panel->ShareBackground()->GetPixel32(540, 1520))
        << "no avatar drawn";
}

TEST_F(SharePanel, QrChannelSavesTheCodeAlone) {
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_2"));
    EXPECT_TRUE(u.Shown("InviteSharePanel/Content/share_qrcode"));
    EXPECT_FALSE(u.Shown("InviteSharePanel/Content/share_img"));
    // The code on display is 256 pixels wide, separate from the one drawn into the share picture
    // at kShareQrSize.
    EXPECT_EQ(u.Get<engine::Image>("InviteSharePanel/Content/share_qrcode")->sprite()->texture->width(), 256);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    EXPECT_EQ(u.Tip(), "已保存到本地\n扫描二维码下载游戏");
    EXPECT_TRUE(u.Shown("InviteSharePanel/Tips"));
    EXPECT_EQ(DecodeQrFile(panel->LastSavedPath()), std::vector<std::string>{kLink});
}

TEST_F(SharePanel, LinkChannelCopiesOnAndroid) {
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_3"));
    EXPECT_TRUE(u.Shown("InviteSharePanel/Content/share_url"));
    EXPECT_EQ(u.TextAt("InviteSharePanel/Content/share_url/text_url"), kLink);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    EXPECT_EQ(phone->record().clipboard, kLink);
    EXPECT_EQ(u.Tip(), "链接复制成功\n快发给你的微信好友吧！");
    // This channel makes no file, so there is nothing to announce to the gallery.
    EXPECT_TRUE(phone->record().scannedFiles.empty());
}

TEST_F(SharePanel, CopyOffAndroidOnlyShowsTheTip) {
    // The simulated phone stays installed and its record can still be read. An empty clipboard
    // thus shows that the platform check kept the copy away from it.
    u.world().SetPlatform(engine::Platform::Desktop);
    panel->SelectChannel(3);
    // Switched on after the channel is selected, so the list holds only what the copy button
    // itself causes.
    u.world().native().RecordCalls(true);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/share_url/btn_copy"));
    EXPECT_EQ(u.Tip(), "链接复制成功\n快发给你的微信好友吧！");
    EXPECT_TRUE(u.world().native().calls().empty()) << "no clipboard touched";
    EXPECT_EQ(phone->record().clipboard, "");
    EXPECT_TRUE(ShareTool::IsFilePermission()) << "always allowed off Android";
}

TEST_F(SharePanel, ChannelButtonsSwitchPicturesAndCaption) {
    auto* b0 = u.Get<engine::Image>("InviteSharePanel/Content/btn_0");
    auto* b2 = u.Get<engine::Image>("InviteSharePanel/Content/btn_2");
    EXPECT_EQ(b0->spriteName, "invite_share_ch0_on");
    EXPECT_EQ(b2->spriteName, "invite_share_ch2_off");
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_2"));
    EXPECT_EQ(b0->spriteName, "invite_share_ch0_off");
    EXPECT_EQ(b2->spriteName, "invite_share_ch2_on");
    EXPECT_EQ(u.Get<engine::Text>("InviteSharePanel/Content/btn_share/Text")->text, "保存二维码");
    // The selected channel again changes nothing.
    b2->spriteName = "touched";
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_2"));
    // The marker put into spriteName survives only if selecting the current channel returns early.
    // Redrawing the buttons would write invite_share_ch2_on over it.
    EXPECT_EQ(b2->spriteName, "touched");
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_cancel"));
    // The panel counts as closed only after the world has settled; the click merely starts it.
    u.Settle();
    EXPECT_FALSE(u.Shown("InviteSharePanel"));
}

// A hidden panel lets its QR pictures go; shown again it has them back and shares as before,
// drawing over what the last share drew.
TEST_F(SharePanel, HiddenPanelLetsItsQrGoAndShowsItAgain) {
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    const std::string first = panel->LastSavedPath();
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_cancel"));
    u.Settle();
    ASSERT_FALSE(u.Shown("InviteSharePanel"));
    // Both images must drop their sprite, the code on the share picture and the larger one of the
    // QR channel, since either would keep its texture alive.
    EXPECT_EQ(panel->qrcode->sprite(), nullptr);
    EXPECT_EQ(u.Get<engine::Image>("InviteSharePanel/Content/share_qrcode")->sprite(), nullptr);

    u.world().RunFor(1.0);  // a file of its own second
    u.manager()->ShowInviteShare();
    u.Settle();
    ASSERT_TRUE(u.Shown("InviteSharePanel"));
    ASSERT_NE(panel->qrcode->sprite(), nullptr);
    panel->SelectChannel(2);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    EXPECT_EQ(DecodeQrFile(panel->LastSavedPath()), std::vector<std::string>{kLink});
    panel->SelectChannel(0);
    // The QR channel has just saved a file, so the clock moves on again to keep the composed
    // picture from getting the same name.
    u.world().RunFor(1.0);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    EXPECT_NE(panel->LastSavedPath(), first);
    EXPECT_EQ(DecodeQrFile(panel->LastSavedPath()), std::vector<std::string>{kLink});
    // No avatar is set, so each share draws just the code, at the same size and place. The new
    // drawing covers the old one completely, and the count stays at one however often the player
    // shares.
    EXPECT_EQ(panel->Picture().drawings(), 1u) << "the code drawn again over the last one";
}

// Opened before the invite record came: nothing to share yet, so every channel says so (no blank
// QR saved as if it were the invite); once the record arrives the open panel shows its QR.
TEST(SharePanelBeforeTheRecord, RefusesToShareThenShowsTheQrWhenTheRecordArrives) {
    // Built by hand, not with the SharePanel fixture, whose constructor delivers the record before
    // the panel opens.
    InviteWorld u{sizzle::testing::TestWorldOptions{}};
    platform::Profile p;
    p.crash_handler = false;
    platform::SimulatedPhone& phone = platform::InstallSimulatedPhone(u.world(), p);
    u.manager()->ShowInviteShare();
    u.Settle();
    auto* panel = u.Get<InviteSharePanel>("InviteSharePanel");
    for (int channel : {0, 1, 2, 3}) {
        panel->SelectChannel(channel);
        ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share")) << channel;
        EXPECT_EQ(u.Tip(), InviteSharePanel::kNoLinkTip) << channel;
        EXPECT_EQ(panel->LastSavedPath(), "") << channel;
    }
    // Checked once after all four channels: neither a file announced nor text copied by any of
    // them.
    EXPECT_TRUE(phone.record().scannedFiles.empty());
    EXPECT_EQ(phone.record().clipboard, "");

    // Arrives while the panel is open and is not followed by another ShowInviteShare, so the panel
    // has to refresh itself.
    u.controller()->OnFetchInfo(Record({{"invite_url", kLink}}));
    u.Settle();
    EXPECT_EQ(u.TextAt("InviteSharePanel/Content/share_url/text_url"), kLink);
    panel->SelectChannel(2);
    ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
    EXPECT_EQ(u.Tip(), "已保存到本地\n扫描二维码下载游戏");
    EXPECT_EQ(DecodeQrFile(panel->LastSavedPath()), std::vector<std::string>{kLink});
}

// Channels 0 and 2 both write a file, the composed picture and the code alone. Without permission
// the click still lands but ends before saving, with no path, no Tips and no message.
TEST_F(SharePanelWithoutPermission, PictureChannelsDoNothing) {
    for (int channel : {0, 2}) {
        panel->SelectChannel(channel);
        ASSERT_TRUE(u.Click("InviteSharePanel/Content/btn_share"));
        EXPECT_EQ(panel->LastSavedPath(), "") << channel;
        EXPECT_FALSE(u.Shown("InviteSharePanel/Tips")) << channel;
    }
    // Not even the folder may be created, so the permission has to be checked before any directory
    // is made.
    EXPECT_FALSE(std::filesystem::exists(Folder()));
    EXPECT_TRUE(phone->record().scannedFiles.empty());
    EXPECT_EQ(u.Tip(), "");
}

TEST(ShareChecks, MessagingAppMissingAsksToInstallIt) {
    InviteWorld u;
    platform::Profile p;
    p.crash_handler = false;
    p.wx_installed = false;
    platform::InstallSimulatedPhone(u.world(), p);
    // The test creates no such file and looks only at the tip, which here comes from the missing
    // app.
    u.controller()->SendImageInvite2Wx(0, "/x.png");
    EXPECT_EQ(u.Tip(), "请先安装微信!");
    u.Run(3);
    u.controller()->SendTextInvite2Wx(0, "hi");
    EXPECT_EQ(u.Tip(), "请先安装微信!");

    // A second world with the default profile, in which the app is installed. The same two calls
    // must leave its tip empty, which shows that the message depends on the install check and not
    // on the arguments.
    InviteWorld v;
    platform::Profile q;
    q.crash_handler = false;
    platform::InstallSimulatedPhone(v.world(), q);
    v.controller()->SendImageInvite2Wx(0, "/x.png");
    v.controller()->SendTextInvite2Wx(0, "hi");
    EXPECT_EQ(v.Tip(), "") << "installed: nothing to say";
}
