-- One step of the Ardour session test (ardour-session-test.sh runs each step in a process of its
-- own), in Ardour's headless Lua session program. Sessions run on Ardour's dummy backend, which
-- plays white noise into every capture port, so that the plug-in has input to process, and each
-- roll checks that both channels of that noise came out of the track.
--
--   create    <folder> <name> <seconds>              a new session with a stereo track that has
--                                                    Tapewise on it; rolls, then saves
--   reopen    <folder> <snapshot> <seconds> <save as> loads a saved session, rolls, then saves it
--                                                    under another snapshot name
--   set-state <session file> <tree file>             gives the session's Tapewise this tree as its
--                                                    saved state, as a project made elsewhere would
--   get-state <session file> <tree file>             writes out the tree of the saved state
--
-- Ardour keeps a VST3 plug-in's state in the session file as <chunk>: base-64 text of a VST3
-- preset stream ("VST3", version, class id, offset of the chunk list; the chunks; "List" and its
-- entries), whose "Comp" chunk is the component state: for Tapewise, the framework's binary XML
-- block ("VC2!", the text's length, the text and a terminating zero) followed by the framework's
-- private data.

local sampleRate = 48000

local function fail (message)
	error (message, 0)
end

-- ---- base 64 ------------------------------------------------------------------------------------
local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

local function encode64 (bytes)
	local out = {}
	for i = 1, #bytes, 3 do
		local a, b, c = bytes:byte (i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		local quad = {}
		for k = 1, 4 do
			local index = (n >> (6 * (4 - k))) & 63
			quad[k] = alphabet:sub (index + 1, index + 1)
		end
		if b == nil then quad[3] = "=" end
		if c == nil then quad[4] = "=" end
		out[#out + 1] = table.concat (quad)
	end
	return table.concat (out)
end

local function decode64 (text)
	text = text:gsub ("[^%w%+/=]", "")
	if #text % 4 ~= 0 then fail ("base-64 text of " .. #text .. " characters") end
	local out = {}
	for i = 1, #text, 4 do
		local n, padding = 0, 0
		for k = 0, 3 do
			local index = alphabet:find (text:sub (i + k, i + k), 1, true)
			if index == nil then padding = padding + 1; index = 1 end
			n = (n << 6) | (index - 1)
		end
		out[#out + 1] = string.char ((n >> 16) & 255, (n >> 8) & 255, n & 255):sub (1, 3 - padding)
	end
	return table.concat (out)
end

-- ---- files --------------------------------------------------------------------------------------
local function readFile (path)
	local file = io.open (path, "rb") or fail ("cannot read " .. path)
	local content = file:read ("a")
	file:close ()
	return content
end

local function writeFile (path, content)
	local file = io.open (path, "wb") or fail ("cannot write " .. path)
	file:write (content)
	file:close ()
end

-- ---- the plug-in's chunk in a session file --------------------------------------------------------
-- Where the base-64 text of the Tapewise processor's chunk starts and ends in the session's text.
local function findChunk (session)
	local processor = session:find ('<Processor [^>]-name="Tapewise"[^>]-type="vst3"')
	if processor == nil then fail ("the session has no Tapewise VST3 processor") end
	local _, open = session:find ("<chunk>", processor, true)
	local close = session:find ("</chunk>", processor, true)
	if open == nil or close == nil then fail ("the Tapewise processor has no saved state") end
	return open + 1, close - 1
end

local function parsePresetStream (stream)
	local magic, _, classId, listOffset = string.unpack ("<c4i4c32i8", stream)
	if magic ~= "VST3" then fail ("the chunk is no VST3 preset stream") end
	local listMagic, count, position = string.unpack ("<c4i4", stream, listOffset + 1)
	if listMagic ~= "List" then fail ("the chunk has no chunk list") end
	local chunks = {}
	for _ = 1, count do
		local id, offset, size
		id, offset, size, position = string.unpack ("<c4i8i8", stream, position)
		chunks[id] = stream:sub (offset + 1, offset + size)
	end
	return classId, chunks
end

local function presetStream (classId, component)
	local headerSize = 48
	return string.pack ("<c4i4c32i8", "VST3", 1, classId, headerSize + #component)
		.. component
		.. string.pack ("<c4i4c4i8i8", "List", 1, "Comp", headerSize, #component)
end

local function treeText (component)
	local magic, length = string.unpack ("<c4I4", component)
	if magic ~= "VC2!" then fail ("the component state is no binary XML block") end
	return component:sub (9, 8 + length)
end

local function binaryXml (text)
	return string.pack ("<c4I4", "VC2!", #text) .. text .. "\0"
end

-- ---- a running session ----------------------------------------------------------------------------
local function startBackend ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend == nil then fail ("Ardour has no dummy backend") end
	backend:set_device_name ("Uniform White Noise")
end

local function tapewiseOn (track)
	local processor = track:nth_plugin (0)
	if processor:isnil () then fail ("the track has no plug-in") end
	local insert = processor:to_insert ()
	if insert:isnil () or insert:plugin (0):name () ~= "Tapewise" then
		fail ("the track's plug-in is " .. processor:name () .. ", not a loaded Tapewise")
	end
	if not processor:active () then fail ("Tapewise is not active") end
	return insert
end

-- The dummy backend's uniform white noise spans +-0.158489 (-16 dBFS) and an idle looper at its
-- default input level passes its input at unity, so each output channel of the track peaks there
-- over every process cycle. A silent channel misses that level, and so does one at another gain
-- or one that carries both inputs summed.
local noisePeak = -16
local peakTolerance = 1

-- The track's meter numbers its streams by type, MIDI ones first: Tapewise's MIDI output bus gives
-- the track a MIDI stream, whose level (0 while no note passes) stands ahead of the audio ones.
-- Returns the peak levels of the left and the right channel.
local function outputPeaks (track)
	local meter = track:peak_meter ()
	local streams = meter:input_streams ()
	local audio = streams:get (ARDOUR.DataType ("audio"))
	if audio ~= 2 then fail ("the track's meter sees " .. audio .. " audio channels, not 2") end
	local firstAudio = streams:get (ARDOUR.DataType ("midi"))
	local peaks = {}
	for channel = 1, 2 do
		peaks[channel] = meter:meter_level (firstAudio + channel - 1, ARDOUR.MeterType.MeterPeak)
	end
	return peaks
end

-- Rolls for `seconds` of session time with the track monitoring its noise input, and checks that
-- the noise came out of both channels of the track after passing through the plug-in.
local function roll (track, seconds)
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	local start = Session:transport_sample ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local waited = 0
	while Session:transport_sample () < start + seconds * sampleRate do
		if waited > (seconds + 10) * 1000 then fail ("the transport did not roll for " .. seconds .. " s") end
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 20
	end
	local peaks = outputPeaks (track)
	for channel, side in ipairs { "left", "right" } do
		-- Written so that a NaN fails too.
		if not (math.abs (peaks[channel] - noisePeak) <= peakTolerance) then
			fail (string.format ("the track's %s output channel peaked at %.2f dBFS, not at its noise input's %d dBFS",
			                     side, peaks[channel], noisePeak))
		end
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	print (string.format ("rolled %.1f s through Tapewise, output peaks left %.2f dBFS, right %.2f dBFS",
	                      (Session:transport_sample () - start) / sampleRate, peaks[1], peaks[2]))
end

local function save (snapshot)
	if Session:save_state (snapshot, false, false, false, false, false) ~= 0 then
		fail ("saving the session failed")
	end
end

-- ---- the steps --------------------------------------------------------------------------------------
local steps = {}

function steps.create (folder, name, seconds)
	startBackend ()
	if create_session (folder, name, sampleRate) == nil then fail ("creating the session failed") end
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Looper", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Tapewise", ARDOUR.PluginType.VST3, "")
	if plugin:isnil () then fail ("Ardour knows no VST3 plug-in named Tapewise (was the bundle scanned?)") end
	if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("adding Tapewise to the track failed") end
	tapewiseOn (track)
	roll (track, tonumber (seconds))
	save ("")
	close_session ()
end

function steps.reopen (folder, snapshot, seconds, saveAs)
	startBackend ()
	if load_session (folder, snapshot) == nil then fail ("loading " .. snapshot .. " failed") end
	local track = Session:route_by_name ("Looper"):to_track ()
	if track:isnil () then fail ("the session has no track Looper") end
	tapewiseOn (track)
	roll (track, tonumber (seconds))
	save (saveAs)
	close_session ()
end

function steps.set_state (sessionFile, treeFile)
	local session = readFile (sessionFile)
	local first, last = findChunk (session)
	local classId, chunks = parsePresetStream (decode64 (session:sub (first, last)))
	if chunks.Comp == nil then fail ("the saved state has no component chunk") end
	local chunk = encode64 (presetStream (classId, binaryXml (readFile (treeFile))))
	writeFile (sessionFile, session:sub (1, first - 1) .. chunk .. session:sub (last + 1))
end

function steps.get_state (sessionFile, treeFile)
	local session = readFile (sessionFile)
	local _, chunks = parsePresetStream (decode64 (session:sub (findChunk (session))))
	if chunks.Comp == nil then fail ("the saved state has no component chunk") end
	writeFile (treeFile, treeText (chunks.Comp))
end

local step = steps[(arg[1] or ""):gsub ("-", "_")]
if step == nil then fail ("usage: ardour-session.lua create|reopen|set-state|get-state ...") end
step (table.unpack (arg, 2))
