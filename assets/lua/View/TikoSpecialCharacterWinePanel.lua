-- The royal-wine character (role 1): a money reward.
local SpecialCharacterPanel = require("Common.SpecialCharacterPanel")
return SpecialCharacterPanel.New("TikoSpecialCharacterWinePanel", 1, "观看完整视频,可获得大量红包")
