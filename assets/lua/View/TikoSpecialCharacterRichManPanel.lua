-- The god-of-money character (role 2): a chips reward.
local SpecialCharacterPanel = require("Common.SpecialCharacterPanel")
return SpecialCharacterPanel.New("TikoSpecialCharacterRichManPanel", 2, "观看完整视频,可获得大量金钱")
