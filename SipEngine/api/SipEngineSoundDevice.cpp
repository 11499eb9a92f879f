#include "SipEngine/api/SipEngineSoundDevice.h"

#include "SipEngine/audio/audio_device_iphone.h"

void SipEngineUsePhoneSoundDevice() { webrtc::UseAudioDeviceIPhone(); }
