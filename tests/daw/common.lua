-- What both sessions share: the settings under test, and how a parameter is set and read in its own
-- unit. VST3 hosts exchange 0-to-1 values, mapped here; LV2 parameters are properties that hosts set
-- in the parameter's own unit. The scripts set `format` ("vst3" or "lv2") first.
wanted = { ["Tone (Hz)"] = 220, ["Binaural (Hz)"] = 6.5, ["Level (dB)"] = -18 }

local mapping = {
  ["Tone (Hz)"] = { to = function (hz) return ((hz - 100) / 400) ^ 0.6 end,
                    from = function (v) return 100 + 400 * v ^ (1 / 0.6) end },
  ["Binaural (Hz)"] = { to = function (hz) return (hz - 0.5) / 39.5 end, from = function (v) return 0.5 + 39.5 * v end },
  ["Level (dB)"] = { to = function (db) return (db + 60) / 60 end, from = function (v) return -60 + 60 * v end },
}

local function index_of (processor, label)
  local plug = processor:to_insert ():plugin (0)
  local n = 0
  for j = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      if plug:parameter_label (j) == label then return n end
      n = n + 1
    end
  end
  error ("no parameter " .. label)
end

function plugin_type ()
  return format == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
end

-- An LV2 parameter's control, found among the plug-in's property controls ("property-URI"; Lua has
-- no name for their automation type) by its parameter ID, the last part of the property's URI.
local ids = { ["Tone (Hz)"] = "baseFreq", ["Binaural (Hz)"] = "binauralFreq", ["Level (dB)"] = "levelDb" }
local function property_control (processor, label)
  local automatable = processor:to_automatable ()
  for p in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (p, false)
    if control:name ():match ("^property%-.*:(%w+)$") == ids[label] then
      return control
    end
  end
  error ("no parameter " .. label)
end

function set_parameter (processor, label, value)
  if format == "lv2" then
    property_control (processor, label):set_value (value, PBD.GroupControlDisposition.NoGroup)
    return true
  end
  return ARDOUR.LuaAPI.set_processor_param (processor, index_of (processor, label), mapping[label].to (value))
end

-- VST3 only: Ardour does not track the values of LV2 parameters that it has not set itself.
function get_parameter (processor, label)
  return mapping[label].from (ARDOUR.LuaAPI.get_processor_param (processor, index_of (processor, label), true))
end

-- The highest peak a route's meter sees over the next microseconds, in dBFS.
function max_peak_db (route, microseconds)
  local meter = route:peak_meter ()
  meter:reset_max ()
  ARDOUR.LuaAPI.usleep (microseconds)
  local peak = -200
  for c = 0, 1 do
    peak = math.max (peak, meter:meter_level (c, ARDOUR.MeterType.MeterMaxPeak))
  end
  return peak
end
