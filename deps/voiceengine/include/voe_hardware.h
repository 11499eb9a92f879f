/*
 * Declares an abstract interface that hosts obtain from a VoiceEngine through GetInterface and
 * give back through Release; the protected destructor stops them from deleting it themselves.
 * Results come back through reference parameters or caller buffers, which leaves the int return
 * free for status.
 */
#pragma once
// Sound devices. Device choice is fixed in this build: only the loudspeaker route is real.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEHardware {
 public:
  static VoEHardware* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int GetNumOfPlayoutDevices(int& devices) = 0;
  virtual int GetNumOfRecordingDevices(int& devices) = 0;
  // The language treats both arrays as plain pointers and does not check the 128, so the caller
  // must supply that much room.
  virtual int GetRecordingDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  virtual int GetPlayoutDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  virtual int GetPlayoutDeviceStatus(bool& isAvailable) = 0;
  virtual int GetRecordingDeviceStatus(bool& isAvailable) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  virtual int SetRecordingDevice(int index, StereoChannel recordingChannel = kStereoBoth) = 0;
  virtual int SetLoudspeakerStatus(bool enable) = 0;
  virtual int GetLoudspeakerStatus(bool& enabled) = 0;

 protected:
  VoEHardware() = default;
  virtual ~VoEHardware() = default;
};

}  // namespace webrtc
