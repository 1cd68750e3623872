-- Every function that Tessel registers for scripts in the tables tool, pdf, sqlite3 and lfs,
-- the methods of Ini objects and of sqlite3's database, statement, context and backup objects
-- must appear in the reference pages in backquotes, written as a script calls them:
-- `tool.status`, `pdf.print`, `db:exec`, `stmt:step`, `ini:get`, `context:result`, `bu:step`.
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

-- True when "prefix" and "name" appear together in backquotes: `tool.status(...)`,
-- `db:exec(...)`, `Ini(...)`.
local function documented(prefix, name)
  local wanted = prefix .. name
  local at = 1
  while true do
    local first, last = text:find(wanted, at, true)
    if not first then
      return false
    end
    local after = text:sub(last + 1, last + 1)
    if after:match("[`(%s%[,]") and text:sub(1, first - 1):match("`[%w_.:]*$") then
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
-- The tables and how the reference writes their functions.
local groups = {
  { "tool.", tool },
  { "pdf.", pdf },
  { "sqlite3.", sqlite3 },
  { "lfs.", lfs },
  { "ini:", registry["Ini"] },
  { "db:", registry[":sqlite3"] },
  { "stmt:", registry[":sqlite3:vm"] },
  { "context:", registry[":sqlite3:ctx"] },
  { "bu:", registry[":sqlite3:bu"] },
}
db:close()

local missing, count = {}, 0
for _, group in ipairs(groups) do
  local prefix, t = group[1], group[2]
  assert(type(t) == "table", "no table for " .. prefix)
  for _, f in ipairs(functionsOf(t)) do
    count = count + 1
    if not documented(prefix, f) then
      missing[#missing + 1] = prefix .. f
    end
  end
end
for _, extra in ipairs({ { "", "Ini" }, { "math.", "atof" }, { "math.", "atoi" } }) do
  count = count + 1
  if not documented(extra[1], extra[2]) then
    missing[#missing + 1] = extra[1] .. extra[2]
  end
end
if #missing > 0 then
  error(string.format("%d of %d functions are not in %s:\n  %s", #missing, count, docs,
                      table.concat(missing, "\n  ")), 0)
end
print(string.format("%d functions documented", count))
