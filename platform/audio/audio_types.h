/*
 * Defines the records, callback type and status codes that pass between the audio session, the
 * audio unit and their clients. A render callback gets a time stamp and a buffer list and answers
 * with a status. Four-character codes are packed into integers at compile time, so they can serve
 * as constants and case labels.
 */
#pragma once
// The records and codes our audio-session and audio-unit layer shares with its callers. They keep
// the layout and names of the platform audio toolkit they stand for, so the device code reads the same.
#include <cstdint>

using OSStatus = int32_t;
constexpr OSStatus noErr = 0;

// The first character lands in the highest byte: "spkr" becomes 0x73706B72. The array reference
// accepts only literals of exactly four characters, and the unsigned char casts prevent sign
// extension.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

struct SMPTETime {
  int16_t mSubframes;
  int16_t mSubframeDivisor;
  uint32_t mCounter;
  uint32_t mType;
  uint32_t mFlags;
  int16_t mHours;
  int16_t mMinutes;
  int16_t mSeconds;
  int16_t mFrames;
};

// Fields count only when their bit in mFlags is set.
struct AudioTimeStamp {
  double mSampleTime;
  uint64_t mHostTime;
  double mRateScalar;
  uint64_t mWordClockTime;
  SMPTETime mSMPTETime;
  uint32_t mFlags;
  uint32_t mReserved;
};
// Four 8-byte members, the 24-byte SMPTETime and two 4-byte members make 32 + 24 + 8 = 64, so a
// changed layout stops the build.
static_assert(sizeof(AudioTimeStamp) == 64);

constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

// Describes memory it does not own. mDataByteSize is the room in bytes on the way in and the
// amount filled on the way out.
struct AudioBuffer {
  uint32_t mNumberChannels;
  uint32_t mDataByteSize;
  void* mData;
};

struct AudioBufferList {
  uint32_t mNumberBuffers;
  // Declared with one element, which is all that mono sound needs; mNumberBuffers tells how many
  // there are.
  AudioBuffer mBuffers[1];
};

// For mono 16-bit sound a frame is one sample, so mBytesPerFrame is 2.
struct AudioStreamBasicDescription {
  double mSampleRate;
  uint32_t mFormatID;
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;
};

constexpr uint32_t kAudioFormatLinearPCM = FourCharCode("lpcm");
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;

using AudioUnitRenderActionFlags = uint32_t;
// Set by a render callback to have its buffer ignored and silence played.
constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  // Handed back unchanged as the first argument of inputProc.
  void* inputProcRefCon;
};

// Error codes.
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
// These codes start with an ASCII character, so they fit in int32_t as positive numbers, unlike
// the negative unit errors above.
constexpr OSStatus kAudioSessionNotInitialized = static_cast<OSStatus>(FourCharCode("!ini"));
constexpr OSStatus kAudioSessionAlreadyInitialized = static_cast<OSStatus>(FourCharCode("init"));
constexpr OSStatus kAudioSessionNotActiveError = static_cast<OSStatus>(FourCharCode("!act"));
constexpr OSStatus kAudioSessionUnsupportedPropertyError = static_cast<OSStatus>(FourCharCode("pty?"));
constexpr OSStatus kAudioSessionBadPropertySizeError = static_cast<OSStatus>(FourCharCode("!siz"));
// The sound hardware (or its server) could not be opened or started.
constexpr OSStatus kAudioHardwareUnavailableError = static_cast<OSStatus>(FourCharCode("!hw "));
