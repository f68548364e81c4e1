-- Reopens the saved session in a new process, reports every parameter of the instrument in its own
-- unit, and whether it still sounds while the transport rolls.
-- Arguments: SESSION_FOLDER SESSION_NAME.
local folder, name = arg[1], arg[2]
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (folder, name), "cannot load the session")
local tone = Session:route_by_name ("Tone")
assert (not tone:isnil (), "no track Tone")
local plugin = tone:nth_plugin (0)
assert (not plugin:isnil (), "no plug-in on Tone")
print ("RESULT plugin " .. plugin:display_name ())
for label, _ in pairs (wanted) do
  print ("RESULT param_" .. label:gsub ("[^%w]", "") .. " " .. get_parameter (plugin, label))
end

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
print ("RESULT rolling_peak_db " .. max_peak_db (tone, 1000000))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)
close_session ()
