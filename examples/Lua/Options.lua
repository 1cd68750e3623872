-- A modal form run with tool.Dialog: OK ends it with 1, Cancel, Escape or closing with 2.
local C = tool.WinConst
local form = { sheet_type = 2 }
local win

form.template = {
  title = "Options",
  { style = "static:V", text = "Name", x = 6, y = 8, cx = 40, cy = 10 },
  { ref = "name", style = "edit:VTB", x = 50, y = 6, cx = 110, cy = 12 },
  { ref = "round", style = "button:VTa", text = "Round the results", x = 6, y = 24, cx = 120, cy = 12 },
  { ref = "ok", style = "button:VTd", text = "OK", x = 50, y = 42, cx = 50, cy = 14 },
  { ref = "cancel", style = "button:VT", text = "Cancel", x = 110, y = 42, cx = 50, cy = 14 },
  -- The form ends where its controls end: an invisible static keeps a margin of 6 units.
  { style = "static:", x = 160, y = 56, cx = 6, cy = 6 },
}

function form.open(w)
  win = w
  w:ctrl("name"):setText("Example")
end

function form.event(name, code)
  if name == "ok" and code == C.BN_CLICKED then
    print("Options: " .. win:ctrl("name"):getText() .. ", round: " .. tostring(win:ctrl("round"):getCheck()))
    win:endDialog(1)
  elseif name == "cancel" and code == C.BN_CLICKED then
    win:endDialog(2)
  end
end

function form.keypressed(key)
  win:endDialog(key == "RETURN" and 1 or 2)
end

function form.close()
  win:endDialog(2)
end

return form
