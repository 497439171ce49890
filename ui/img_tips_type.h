// The pictures of the effects overlay's image tip, by index into EffectPanel::tips_imgs.
#pragma once

namespace sizzle {

enum class ImgTipsType : int {
    customer = 0,
    money = 1,
    chips = 2,
    yuanbao = 3,
    autoServer = 4,
    doubleIncome = 5,
};

}  // namespace sizzle
