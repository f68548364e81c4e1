-- What both sessions share: the settings under test, and the parameters' mapping between their own
-- units and the 0-to-1 values that VST3 hosts exchange.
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

function set_parameter (processor, label, value)
  return ARDOUR.LuaAPI.set_processor_param (processor, index_of (processor, label), mapping[label].to (value))
end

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
