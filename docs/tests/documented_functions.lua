-- Every function that Tessel registers for scripts in the tables tool, pdf, sqlite3 and lfs,
-- the methods of Ini objects and of sqlite3's database, statement, context and backup objects
-- must appear in the reference pages as `name` or `prefix.name` / `prefix:name` (in backquotes).
-- The names are read from this Lua state, so a new function cannot stay undocumented.
-- arg[1]: the docs folder.

local docs = assert(arg[1], "usage: tessel --run documented_functions.lua DOCS_FOLDER")
local pages = {}
for file in lfs.dir(docs) do
  if file:match("%.md$") then
    local f = assert(io.open(docs .. "/" .. file, "rb"))
    pages[#pages + 1] = f:read("a")
    f:close()
  end
end
local text = table.concat(pages, "\n")

-- True when the name appears in backquotes, alone or after "table." / "object:".
local function documented(name)
  local plain = "`" .. name
  local at = 1
  while true do
    local first, last = text:find(name, at, true)
    if not first then
      return false
    end
    local before = text:sub(first - 1, first - 1)
    local after = text:sub(last + 1, last + 1)
    if (before == "`" or before == "." or before == ":") and after:match("[`(%s%[]") then
      return true
    end
    at = last + 1
  end
end

local function functionsOf(t)
  local names = {}
  for k, v in pairs(t) do
    if type(v) == "function" and type(k) == "string" and not k:match("^__") then
      names[#names + 1] = k
    end
  end
  table.sort(names)
  return names
end

local registry = debug.getregistry()
local db = sqlite3.open_memory()
local groups = {
  { "tool", tool },
  { "pdf", pdf },
  { "sqlite3", sqlite3 },
  { "lfs", lfs },
  { "Ini objects", registry["Ini"] },
  { "sqlite3 databases", registry[":sqlite3"] },
  { "sqlite3 statements", registry[":sqlite3:vm"] },
  { "sqlite3 function contexts", registry[":sqlite3:ctx"] },
  { "sqlite3 backups", registry[":sqlite3:bu"] },
}
db:close()

local missing, count = {}, 0
for _, group in ipairs(groups) do
  local name, t = group[1], group[2]
  assert(type(t) == "table", "no table for " .. name)
  for _, f in ipairs(functionsOf(t)) do
    count = count + 1
    if not documented(f) then
      missing[#missing + 1] = name .. ": " .. f
    end
  end
end
for _, extra in ipairs({ "Ini", "atof", "atoi" }) do
  count = count + 1
  if not documented(extra) then
    missing[#missing + 1] = "global: " .. extra
  end
end
if #missing > 0 then
  error(string.format("%d of %d functions are not in %s:\n  %s", #missing, count, docs,
                      table.concat(missing, "\n  ")), 0)
end
print(string.format("%d functions documented", count))
