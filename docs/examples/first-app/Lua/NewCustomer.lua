-- window: first-app/Lua/NewCustomer.lua
-- A form sheet: two fields and a button that adds a customer.
local Data = require("Lua.Data")
local C = tool.WinConst
local sheet = { sheet_type = "form" }
local win

-- Positions and sizes in dialog units (a quarter of a character across, an eighth down).
sheet.template = {
  { style = "static:V", text = "Name", x = 6, y = 8, cx = 30, cy = 10 },
  { ref = "name", style = "edit:VTB", x = 40, y = 6, cx = 120, cy = 12 },
  { style = "static:V", text = "City", x = 6, y = 24, cx = 30, cy = 10 },
  { ref = "city", style = "edit:VTB", x = 40, y = 22, cx = 120, cy = 12 },
  { ref = "add", style = "button:VTd", text = "Add", x = 110, y = 40, cx = 50, cy = 14 },
  -- The form is as large as its controls reach: this keeps a margin at the right and bottom.
  { style = "static:", x = 160, y = 54, cx = 6, cy = 6 },
}

function sheet.open(w)
  win = w
end

local function add()
  local name = win:ctrl("name"):getText()
  local city = win:ctrl("city"):getText()
  if name == "" then
    tool.status("Type a name first")
    return
  end
  if Data.run("INSERT INTO customers (name, city) VALUES (?, ?)", name, city) then
    win:ctrl("name"):setText("")
    win:ctrl("city"):setText("")
    tool.status(string.format("Customer %s added", name))
    -- The Customers sheet shows the new row at once.
    local customers = tool.sheet_interface("Customers")
    if customers and customers.reload then
      customers.reload()
    end
  end
end

function sheet.event(name, code)
  if name == "add" and code == C.BN_CLICKED then
    add()
  end
end

-- Return in a field adds too.
function sheet.keypressed(key)
  if key == "RETURN" then
    add()
  end
end

return sheet
