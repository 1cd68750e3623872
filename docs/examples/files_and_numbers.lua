-- Lists the Lua modules of a folder with their sizes and sums prices typed by users.
-- Run it with: tessel --run files_and_numbers.lua [FOLDER]

local folder = arg[1] or tool.getStartDir()
assert(lfs.attributes(folder, "mode") == "directory", folder .. " is not a folder")

-- A small folder of our own, so that the listing has something to show.
local sample = tool.getStartDir("sample-modules")
lfs.mkdir(sample)
for _, name in ipairs({ "Tessel.lua", "Orders.lua", "notes.txt" }) do
  local f = assert(io.open(sample .. "/" .. name, "w"))
  f:write("-- ", name, "\n")
  f:close()
end

local function luaModules(path)
  local modules = {}
  for name in lfs.dir(path) do
    local attributes = lfs.attributes(path .. "/" .. name)
    if attributes and attributes.mode == "file" and name:lower():match("%.lua$") then
      modules[#modules + 1] = { name = name, size = attributes.size }
    end
  end
  table.sort(modules, function(a, b) return a.name < b.name end)
  return modules
end

local modules = luaModules(sample)
assert(#modules == 2 and modules[1].name == "Orders.lua")
for _, m in ipairs(modules) do
  print(string.format("%-12s %5d bytes", m.name, m.size))
end
print(string.format("%d module(s) in %s", #luaModules(folder), folder))

-- Prices as users type them: decimal commas, units, blanks.
local typed = { "12,50", " 3.5 EUR", "7", "abc" }
local total = 0.0
for _, text in ipairs(typed) do
  total = total + math.atof(text)
end
assert(total == 23.0)
print(string.format("Total of %d typed prices: %.2f", #typed, total))

for _, m in ipairs({ "Tessel.lua", "Orders.lua", "notes.txt" }) do
  os.remove(sample .. "/" .. m)
end
assert(lfs.rmdir(sample))
