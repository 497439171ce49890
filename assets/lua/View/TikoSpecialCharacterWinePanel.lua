-- The royal-wine character (role 1): a money reward.
local CharacterPanel = require("Common.CharacterPanel")
return CharacterPanel.New("TikoSpecialCharacterWinePanel", 1, "观看完整视频,可获得大量红包")
