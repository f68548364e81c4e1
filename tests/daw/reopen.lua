-- Reopens the saved session in a new process, records the instrument again while the transport
-- rolls, and reports every parameter in its own unit where the host shows it (VST3: Ardour does not
-- track the values of LV2 parameters that it has not set itself).
-- Arguments: SESSION_FOLDER SESSION_NAME vst3|lv2.
local folder, name = arg[1], arg[2]
format = arg[3]
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (folder, name), "cannot load the session")
local tone = Session:route_by_name ("Tone")
assert (not tone:isnil (), "no track Tone")
local plugin = tone:nth_plugin (0)
assert (not plugin:isnil (), "no plug-in on Tone")
print ("RESULT plugin " .. plugin:display_name ())

if format == "vst3" then
  for label, _ in pairs (wanted) do
    print ("RESULT param_" .. label:gsub ("[^%w]", "") .. " " .. get_parameter (plugin, label))
  end
end

local capture = Session:route_by_name ("Capture"):to_track ()
capture:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
ARDOUR.LuaAPI.usleep (200000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
print ("RESULT rolling_peak_db " .. max_peak_db (tone, 1500000))
print ("RESULT recording " .. tostring (Session:actively_recording ()))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
close_session ()
