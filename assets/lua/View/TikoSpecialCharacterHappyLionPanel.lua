-- The publicity character (role 3): extra customers.
local CharacterPanel = require("Common.CharacterPanel")
return CharacterPanel.New("TikoSpecialCharacterHappyLionPanel", 3, "观看完整视频,可招揽大量客人")
