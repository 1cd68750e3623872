-- Runs the Lua examples written into the Markdown pages, so that the manual cannot drift
-- from the program: every fenced block marked "lua" is compiled, and run without windows
-- in a global table of its own. A block whose first line begins with "-- window" needs
-- Tessel's window (a sheet, a dialog): it is only compiled here. A block whose first line is
-- "-- window: PATH" shows the file docs/examples/PATH and must equal it; those files run in an
-- offscreen Tessel (tessel_window_tests).
-- arg[1]: the docs folder. The current folder is a scratch folder (the start directory).

local docs = assert(arg[1], "usage: tessel --run doc_blocks.lua DOCS_FOLDER")

local files = {}
for file in lfs.dir(docs) do
  if file:match("%.md$") then
    files[#files + 1] = file
  end
end
table.sort(files)

local failures, ran, compiled = {}, 0, 0
for _, file in ipairs(files) do
  local f = assert(io.open(docs .. "/" .. file, "rb"))
  local lineNumber, block, blockLine = 0, nil, 0
  for line in f:lines() do
    lineNumber = lineNumber + 1
    if block then
      if line:match("^%s*```%s*$") then
        local code = table.concat(block, "\n")
        local name = string.format("%s:%d", file, blockLine)
        local env = setmetatable({}, { __index = _G })
        local chunk, message = load(code, "=" .. name, "t", env)
        if not chunk then
          failures[#failures + 1] = message
        elseif code:match("^%-%- window") then
          compiled = compiled + 1
          local shown = code:match("^%-%- window: (%S+)")
          if shown then
            local source = io.open(docs .. "/examples/" .. shown, "rb")
            local content = source and source:read("a"):gsub("\n$", "")
            if source then source:close() end
            if content ~= code then
              failures[#failures + 1] = string.format("%s: differs from examples/%s", name, shown)
            end
          end
        else
          local ok, err = pcall(chunk)
          ran = ran + 1
          if not ok then
            failures[#failures + 1] = name .. ": " .. tostring(err)
          end
        end
        block = nil
      else
        block[#block + 1] = line
      end
    elseif line:match("^%s*```lua%s*$") then
      block, blockLine = {}, lineNumber + 1
    end
  end
  f:close()
end
if #failures > 0 then
  error(string.format("%d example block(s) failed:\n  %s", #failures, table.concat(failures, "\n  ")), 0)
end
print(string.format("%d blocks ran, %d window blocks compiled", ran, compiled))
