-- The framework's message buffer: what is written reads back the same; short or broken input is
-- an error and never reads as values.
local T = {}
local ByteBuffer = Sizzlewick.ByteBuffer

function T.every_value_reads_back_as_written()
  local b = ByteBuffer.New()
  b:WriteByte(255); b:WriteShort(-2); b:WriteInt(-70000); b:WriteLong(2 ^ 40 + 3)
  b:WriteFloat(1.5); b:WriteDouble(-0.1); b:WriteString("烧烤"); b:WriteBytes("a\0b"); b:WriteBuffer("")
  b:Flush()
  local r = ByteBuffer.New(b:ToBytes())
  assert(r:ReadByte() == 255 and r:ReadShort() == -2 and r:ReadInt() == -70000)
  assert(r:ReadLong() == 2 ^ 40 + 3 and r:ReadFloat() == 1.5 and r:ReadDouble() == -0.1)
  assert(r:ReadString() == "烧烤" and r:ReadBytes() == "a\0b" and r:ReadBuffer() == "")
  assert(#b:ToBytes() == 1 + 2 + 4 + 8 + 4 + 8 + (2 + 6) + (4 + 3) + 4)
  -- little-endian on the wire
  local one = ByteBuffer.New(); one:WriteInt(1)
  assert(one:ToBytes() == "\1\0\0\0")
end

function T.short_or_broken_input_is_an_error()
  local cases = {
    {"\1\0\0", "ReadInt", "past the end"},
    {"", "ReadByte", "past the end"},
    {"\5\0abc", "ReadString", "longer than the bytes left"},
    {"\255\255\255\255x", "ReadBytes", "byte count outside"},
    {"\9\0\0\0abc", "ReadBuffer", "byte count outside"},
  }
  for _, c in ipairs(cases) do
    local r = ByteBuffer.New(c[1])
    local ok, err = pcall(r[c[2]], r)
    assert(not ok and err:find(c[3], 1, true), c[2] .. ": " .. tostring(err))
  end
  -- a refused read moves nothing: the length can still be read as a number
  local r = ByteBuffer.New("\5\0abc")
  assert(not pcall(r.ReadString, r))
  assert(r:ReadShort() == 5)
  assert(not pcall(ByteBuffer.WriteByte, ByteBuffer.New(), 256), "a byte is 0..255")
  assert(not pcall(ByteBuffer.WriteString, ByteBuffer.New(), string.rep("x", 65536)))
end

function T.a_closed_buffer_refuses_everything()
  local b = ByteBuffer.New("\1\0\0\0")
  b:Close()
  assert(b:ToBytes() == "")
  assert(not pcall(b.ReadInt, b) and not pcall(b.WriteInt, b, 1))
end

return T
