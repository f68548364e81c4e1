-- Creates a 48 kHz session on the dummy audio back end, adds a MIDI track with ZelvoraFree as its
-- instrument, sets its parameters by name in their own units, records what it plays on an audio
-- track while the transport rolls, checks that it is silent once stopped, and saves the session.
-- Arguments: SESSION_FOLDER SESSION_NAME vst3|lv2. Prints "RESULT <key> <value>" lines for the test
-- to judge.
local folder, name = arg[1], arg[2]
format = arg[3]
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (folder, name, 48000), "cannot create the session")
print ("RESULT rate " .. Session:nominal_sample_rate ())

local info = ARDOUR.LuaAPI.new_plugin_info ("ZelvoraFree", plugin_type ())
assert (not info:isnil (), "ZelvoraFree is not among Ardour's plug-ins")
local tone = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                     ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1,
                                     "Tone", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local capture = Session:new_audio_track (2, 2, nil, 1, "Capture", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true, false):front ()
for c = 0, 1 do
  capture:input ():audio (c):disconnect_all ()
  capture:input ():audio (c):connect (tone:output ():audio (c):name ())
end

local plugin = tone:nth_plugin (0)
for label, value in pairs (wanted) do
  assert (set_parameter (plugin, label, value), "cannot set " .. label)
end

capture:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
ARDOUR.LuaAPI.usleep (200000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
print ("RESULT rolling_peak_db " .. max_peak_db (tone, 1500000))
print ("RESULT recording " .. tostring (Session:actively_recording ()))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
print ("RESULT stopped_peak_db " .. max_peak_db (tone, 700000))

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("RESULT saved true")
