// A test suite whose tests all play one package of the repository's assets, packed once for the
// suite and signed with a key made for the run.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "apps/pack/pack.h"
#include "tests/support/test_world.h"

namespace sizzle::testing {

class PackedSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        pack::Options po;
        po.assetsDir = std::string(SIZZLE_SOURCE_DIR) + "/assets";
        po.outDir = Package();
        po.signKeyFile = dir_->path() + "/keys/update-sign.key";
        po.makeDevKey = true;
        pack::Report report;
        packError_.clear();
        packed_ = pack::BuildPackage(po, report, &packError_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(packed_) << packError_; }

    static std::string Package() { return dir_->path() + "/package"; }
    static std::string PublicKey() { return dir_->path() + "/keys/update-sign.key.pub"; }

private:
    static inline TempDir* dir_ = nullptr;
    static inline bool packed_ = false;
    static inline std::string packError_;
};

}  // namespace sizzle::testing
