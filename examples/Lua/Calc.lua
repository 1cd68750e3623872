-- A form sheet: a calculation edit (recalculated with the button or F9-like "Recalc"), a
-- list box grid of items, a combo box, a date picker and a list view whose texts come from
-- "event". The button "Options..." opens the modal form of Lua/Options.lua.

local C = tool.WinConst
local sheet = { sheet_type = "form" }
local win

local rows = {
  { "Paper", 12, 3.5 },
  { "Ink", 2, 18.9 },
  { "Stapler", 1, 7.25 },
}

sheet.template = {
  title = "Calculation",
  style = "s",
  { ref = "calc", style = "edit:VTBm|vW60H100", x = 6, y = 6, cx = 180, cy = 120,
    text = "1+2 =\n2/4 = 7\n.precision = 4\nsqrt(2) = 0\n" },
  { ref = "recalc", style = "button:VTdY100", text = "Recalc", x = 6, y = 132, cx = 60, cy = 14 },
  { ref = "options", style = "button:VTY100", text = "Options...", x = 72, y = 132, cx = 60, cy = 14 },
  { ref = "items", style = "listbox:VTBoy|X60W40H50", text = "L70e:Item; R44:Count; R48:Price",
    x = 192, y = 6, cx = 150, cy = 60 },
  { ref = "unit", style = "combobox:VTlX60Y50", x = 192, y = 72, cx = 80, cy = 60 },
  { ref = "day", style = "datetime:VTcX60Y50", x = 278, y = 72, cx = 64, cy = 14 },
  { ref = "table", style = "listview:VTBkX60Y50W40H50", x = 192, y = 92, cx = 150, cy = 54 },
  { ref = "link", style = "syslink:VTY100", text = 'See <a>the help</a> or <a>the log</a>', x = 6, y = 150, cx = 180, cy = 10 },
  -- The form is as large as its controls reach: this invisible static keeps a margin of 6 units
  -- at the right and at the bottom, as the controls have at the left and the top.
  { style = "static:", x = 342, y = 160, cx = 6, cy = 6 },
}

function sheet.open(w)
  win = w
  w:ctrl("items"):setCount(#rows)  -- the grid asks "event" for each row (LBNU_GET)
  local unit = w:ctrl("unit")
  for _, u in ipairs({ "pieces", "boxes", "pallets" }) do unit:addString(u) end
  unit:setCurSel(0)
  local list = w:ctrl("table")
  list:addColumn("Item", 70)
  list:addColumn("Count", -40)
  list:addColumn("Price", -50)
  list:setItemCount(#rows)
  w:ctrl("calc"):subClassMath()
end

function sheet.event(name, code, value)
  if name == "table" then
    if code == -2 then
      tool.status("Double click on " .. rows[value + 1][1])
      return nil
    end
    return rows[code + 1][value + 1]  -- a display text: item index, column index
  elseif name == "recalc" and code == C.BN_CLICKED then
    win:ctrl("calc"):recalc()
  elseif name == "options" and code == C.BN_CLICKED then
    local result = tool.Dialog(dofile(tool.getStartDir("Lua/Options.lua")))
    tool.status("Options ended with " .. tostring(result))
  elseif name == "items" then
    if code == C.LBNU_GET then
      local r = rows[value + 1]
      return r and { r[1], tostring(r[2]), string.format("%.2f", r[3]) }
    elseif code == C.LBN_SELCHANGE then
      local sel = win:ctrl("items"):getCurSel()
      if sel >= 0 then tool.status("Selected: " .. rows[sel + 1][1]) end
    end
  elseif name == "unit" and code == C.CBN_SELCHANGE then
    tool.status("Unit: " .. win:ctrl("unit"):getLBText(win:ctrl("unit"):getCurSel()))
  elseif name == "day" then
    local t = win:ctrl("day"):getSystemTime()
    if t then tool.status(string.format("Day: %04d-%02d-%02d", t.year, t.month, t.day)) end
  elseif name == "link" then
    tool.status("Link " .. tostring(value) .. " clicked")
  end
end

function sheet.keypressed(key)
  if key == "RETURN" then win:ctrl("calc"):recalc() end
end

function sheet.activate(on)
  if on then tool.status("Calculation sheet") end
end

return sheet
