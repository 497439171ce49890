// The general back-end's downloads: an asset bundle and an audio clip fetched with the same
// stamping and signing as the back-end's calls, against the devserver (which hands files out to
// signed requests only), and the WAV reader with broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/web.h"
#include "net/common_server_client.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::CommonServerClient;

// A WAV file of `frames` frames.
std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames, uint16_t format = 1) {
    // Appends the low n bytes of v, lowest byte first, as RIFF stores its numbers: le(out, 300, 2)
    // adds 0x2C, then 0x01.
    auto le = [](std::string& out, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The division keeps whole bytes only, so 12 bits count as 1 byte. Two channels of 16 bits and
    // 11025 frames give 11025 * 2 * 2 = 44100.
    const uint32_t data = frames * channels * (bits / 8);
    std::string w = "RIFF";
    // The RIFF size leaves out the tag and the size field themselves: the header is 44 bytes long,
    // so 44 + data - 8 = 36 + data.
    le(w, 36 + data, 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, format, 2);
    le(w, channels, 2);
    le(w, rate, 4);
    le(w, rate * channels * (bits / 8), 4);
    le(w, channels * (bits / 8), 2);
    le(w, bits, 2);
    w += "data";
    le(w, data, 4);
    w += std::string(data, '\0');
    return w;
}

TEST(CommonDownloads, WavFilesDecodeToTheirLengthAndBrokenOnesToNone) {
    // 11025 frames at 22050 frames a second last 0.5 s; the channel count plays no part in the
    // length.
    auto clip = CommonServerClient::DecodeWav(Wav(2, 22050, 16, 11025), "bell");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, "bell");
    EXPECT_FLOAT_EQ(clip->length, 0.5f);
    EXPECT_EQ(clip->frequency, 22050);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_TRUE(CommonServerClient::DecodeWav(Wav(1, 8000, 32, 800, 3), "f")) << "float samples";

    // 44 header bytes and 80 * 2 = 160 sample bytes, 204 in all.
    const std::string good = Wav(1, 8000, 16, 80);
    std::string wrongChunkSize = good;
    // Byte 43 is the highest byte of the size stored at offset 40, so 160 becomes 0x7F0000A0. That
    // is still positive as a signed int, so only a comparison with the file's length can catch it.
    wrongChunkSize[43] = '\x7f';  // the data chunk claims more than the file holds
    // Bytes 0 to 35 end exactly with the format chunk: the format is whole, and only the samples
    // are absent.
    std::string noData = good.substr(0, 36);
    // A clip's length is its frames divided by its rate, which has no value at a rate of 0.
    std::string zeroRate = Wav(1, 0, 16, 0);
    // In the row with the rate 0xFFFFE0C0, the number is 2^32 - 8000, which a signed 32-bit int
    // reads as -8000.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not RIFF", "OggS" + good.substr(4)},
        {"cut in the header", good.substr(0, 20)},
        {"a chunk past the end", wrongChunkSize},
        {"no data chunk", noData},
        {"no rate", zeroRate},
        {"compressed samples", Wav(1, 8000, 16, 80, 2)},
        {"odd sample width", Wav(1, 8000, 12, 80)},
        {"a rate beyond an int (read back as a negative frequency)", Wav(1, 0xFFFFE0C0u, 8, 9)},
        {"a rate above 384 kHz", Wav(1, 384001, 16, 80)},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so an error text left by an earlier row can't satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(CommonServerClient::DecodeWav(c.bytes, "x", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

class CommonDownloadsDevserver : public ::testing::Test {
protected:
    // Static because it runs while the fixture's members are still being initialized.
    static NetEnv::Options Serving(const std::string& root) {
        devserver::Options o;
        o.files_root = root;
        return NetEnv::WithServer(o);
    }
    // The server is already up at this point, so it has to find these files when they are
    // requested. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        engine::BundleWriter w("shop");
        ASSERT_TRUE(w.AddEntry("assets/readme.txt", "hello"));
        std::string error;
        const std::string bundle = w.Build(&error);
        ASSERT_FALSE(bundle.empty()) << error;
        ASSERT_TRUE(engine::WriteFileAtomic(files.path() + "/bundles/shop.vexa3d", bundle));
        // 4000 frames at 16000 a second: the 0.25 s the clip test expects.
        ASSERT_TRUE(engine::WriteFileAtomic(files.path() + "/sound/bell.wav", Wav(1, 16000, 16, 4000)));
        ASSERT_TRUE(engine::WriteFileAtomic(files.path() + "/sound/noise.wav", "not a wave file"));
        ASSERT_TRUE(env.started);
    }
    // rel is the path below the served folder, the same one SetUp writes to.
    std::string Url(const std::string& rel) const {
        return env.server->GeneralBaseUrl() + "/api/asset/" + rel;
    }

    // Must stay declared before env: members are built in this order, so the folder exists when
    // env asks for its path, and it is destroyed only after env.
    sizzle::testing::TempDir files;
    NetEnv env{Serving(files.path())};
};

TEST_F(CommonDownloadsDevserver, ABundleAndAClipComeThroughTheSignedRequest) {
    CommonServerClient* client = CommonServerClient::Instance();
    bool bundleDone = false, clipDone = false;
    std::shared_ptr<engine::AssetBundle> bundle;
    std::shared_ptr<engine::AudioClip> clip;
    client->GetAssetBundle(Url("bundles/shop.vexa3d"), [&](std::shared_ptr<engine::AssetBundle> b) {
        bundle = std::move(b);
        bundleDone = true;
    });
    client->GetAudioClip(Url("sound/bell.wav"), [&](std::shared_ptr<engine::AudioClip> c) {
        clip = std::move(c);
        clipDone = true;
    });
    // Both downloads are under way together and may end in either order. Their callbacks write to
    // this test's locals, so both have to finish before the results are read.
    ASSERT_TRUE(env.RunUntil([&] { return bundleDone && clipDone; }));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->ReadEntry("assets/readme.txt").value_or(""), "hello");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, "bell");
    EXPECT_FLOAT_EQ(clip->length, 0.25f);

    // The server hands files to signed requests only: the same address unsigned is refused.
    auto plain = engine::WebRequest::Get(Url("sound/bell.wav"));
    env.world().web().Fetch(plain);
    // The signed request above has just fetched this file, so the 404 means the refusal and not a
    // missing file.
    EXPECT_EQ(plain->responseCode(), 404);
}

TEST_F(CommonDownloadsDevserver, MissingBrokenAndUndecodedDownloadsGiveNone) {
    CommonServerClient* client = CommonServerClient::Instance();
    // The rows that name bell.wav and noise.wav ask for files that exist, so their failure comes
    // from reading the content or from the audio type, not from the address. audioType is used
    // only when bundle is false.
    struct Case {
        const char* what;
        std::string rel;
        bool bundle;
        int audioType;
    } cases[] = {
        {"a missing bundle", "bundles/none.vexa3d", true, 0},
        {"a clip that is no bundle", "sound/bell.wav", true, 0},
        {"a path out of the folder", "../secret.vexa3d", true, 0},
        {"a missing clip", "sound/none.wav", false, CommonServerClient::kAudioTypeWav},
        {"a clip that is no WAV", "sound/noise.wav", false, CommonServerClient::kAudioTypeWav},
        {"an audio type not decoded", "sound/bell.wav", false, 13},
    };
    for (const Case& c : cases) {
        // got starts as true, so only a callback that really delivers null can turn it false.
        bool done = false, got = true;
        if (c.bundle)
            client->GetAssetBundle(Url(c.rel), [&](std::shared_ptr<engine::AssetBundle> b) {
                got = b != nullptr;
                done = true;
            });
        else
            client->GetAudioClip(
                Url(c.rel),
                [&](std::shared_ptr<engine::AudioClip> a) {
                    got = a != nullptr;
                    done = true;
                },
                c.audioType);
        ASSERT_TRUE(env.RunUntil([&] { return done; })) << c.what;
        EXPECT_FALSE(got) << c.what;
    }
}

}  // namespace
}  // namespace nettest
