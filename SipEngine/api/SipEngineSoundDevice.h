#pragma once
// The phone's sound device for engines initialised afterwards: the voice-processing I/O unit and
// the audio session of platform/audio, over whichever sound hardware the host chose there
// (PulseAudio unless told otherwise, the virtual hardware in tests). Without it an engine plays
// into a virtual device that records silence.
void SipEngineUsePhoneSoundDevice();
