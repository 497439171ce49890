-- The god-of-money character (role 2): a chips reward.
local CharacterPanel = require("Common.CharacterPanel")
return CharacterPanel.New("TikoSpecialCharacterRichManPanel", 2, "观看完整视频,可获得大量金钱")
