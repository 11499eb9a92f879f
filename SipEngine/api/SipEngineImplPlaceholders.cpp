// Operations whose work lands with later parts of the engine (accounts and calls, media, video,
// recording, chat and friends, scrambling). Until then each reports that it is not available:
// -1, or none, false or 0 for queries. Nothing here claims work it did not do.
#include "SipEngine/api/SipEngineImpl.h"

int SipEngineImpl::SipRegister(const char*, const char*, const char*, const char*) { return -1; }
int SipEngineImpl::SipRegisterWithPort(const char*, const char*, const char*, const char*, int) { return -1; }
int SipEngineImpl::SetProxyRoute(const char*) { return -1; }
int SipEngineImpl::SipUnregister() { return -1; }
bool SipEngineImpl::IsSipRegistered() { return false; }
int SipEngineImpl::RefreshSipRegister() { return -1; }
int SipEngineImpl::ReRegisterAll(int) { return -1; }

int SipEngineImpl::MakeCall(const char*, int) { return -1; }
int SipEngineImpl::MakeAutoAnswerCall(const char*, int) { return -1; }
int SipEngineImpl::EnableAutoAnswer(int) { return -1; }
int SipEngineImpl::MakeCallWithUserData(const char*, int, int) { return -1; }
int SipEngineImpl::MakeCallToUri(const char*, int) { return -1; }
int SipEngineImpl::SetCallUserData(int) { return -1; }
int SipEngineImpl::AnswerCall(int) { return -1; }
int SipEngineImpl::TerminateCall() { return -1; }
int SipEngineImpl::TransferCall(const char*) { return -1; }
int SipEngineImpl::GetCallStatistics(CallStatistics*) { return -1; }
bool SipEngineImpl::IsIncomingCall() { return false; }
int SipEngineImpl::GetCallDuration() { return 0; }
int SipEngineImpl::SetDefaultMediaFlags(int) { return -1; }
int SipEngineImpl::UpdateCall(int) { return -1; }
int SipEngineImpl::AcceptCallUpdate(int) { return -1; }
int SipEngineImpl::SendDtmf(char) { return -1; }
int SipEngineImpl::PauseCall() { return -1; }
int SipEngineImpl::ResumeCall() { return -1; }

int SipEngineImpl::SwapCamera(int) { return -1; }

int SipEngineImpl::SetSipTransport(SipTransportType) { return -1; }
int SipEngineImpl::EnableIce(int, int) { return -1; }
int SipEngineImpl::SetStunServer(const char*) { return -1; }
int SipEngineImpl::SetTurnServer(const char*, const char*, const char*, int) { return -1; }
int SipEngineImpl::EnableSrtp(int) { return -1; }

int SipEngineImpl::RegisterChatSessionObserver(ChatSessionObserver*) { return -1; }
int SipEngineImpl::DeRegisterChatSessionObserver() { return -1; }
ChatSession* SipEngineImpl::CreateChatSession(const char*) { return nullptr; }
int SipEngineImpl::DestroyChatSession(ChatSession*&) { return -1; }
ChatSession* SipEngineImpl::FindChatSession(const char*) { return nullptr; }
int SipEngineImpl::GetChatSessionCount() { return 0; }
ChatSession* SipEngineImpl::GetChatSession(int) { return nullptr; }

int SipEngineImpl::SetDtmfMode(DtmfMode) { return -1; }

int SipEngineImpl::StartRecording(const char*, int) { return -1; }
bool SipEngineImpl::IsRecording() { return false; }
int SipEngineImpl::StopRecording(int, int, int) { return -1; }

int SipEngineImpl::NetworkQualityTest() { return -1; }
int SipEngineImpl::QueryAccount() { return -1; }

int SipEngineImpl::SetEncryption(int, int) { return -1; }
int SipEngineImpl::SetEncryptionKey(const char*, int) { return -1; }
int SipEngineImpl::SetAccountEncryption(int) { return -1; }

int SipEngineImpl::SetVideoSize(int) { return -1; }

int SipEngineImpl::EnablePublish(int) { return -1; }
int SipEngineImpl::SetPresenceStatus(int) { return -1; }
int SipEngineImpl::GetPresenceStatus() { return -1; }
SipFriend* SipEngineImpl::AddFriend(const char*) { return nullptr; }
int SipEngineImpl::RemoveFriend(SipFriend*) { return -1; }
SipFriend* SipEngineImpl::FindFriend(const char*) { return nullptr; }
int SipEngineImpl::GetFriendCount() { return 0; }
SipFriend* SipEngineImpl::GetFriend(int) { return nullptr; }

