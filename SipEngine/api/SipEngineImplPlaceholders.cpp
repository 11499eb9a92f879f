// Operations whose work lands with later parts of the engine (media, video, chat and friends).
// Until then each reports that it is not available: -1, or none, false or 0 for queries. Nothing
// here claims work it did not do.
#include "SipEngine/api/SipEngineImpl.h"

int SipEngineImpl::GetCallStatistics(CallStatistics*) { return -1; }

int SipEngineImpl::SwapCamera(int) { return -1; }

int SipEngineImpl::RegisterChatSessionObserver(ChatSessionObserver*) { return -1; }
int SipEngineImpl::DeRegisterChatSessionObserver() { return -1; }
ChatSession* SipEngineImpl::CreateChatSession(const char*) { return nullptr; }
int SipEngineImpl::DestroyChatSession(ChatSession*&) { return -1; }
ChatSession* SipEngineImpl::FindChatSession(const char*) { return nullptr; }
int SipEngineImpl::GetChatSessionCount() { return 0; }
ChatSession* SipEngineImpl::GetChatSession(int) { return nullptr; }

int SipEngineImpl::EnablePublish(int) { return -1; }
int SipEngineImpl::SetPresenceStatus(int) { return -1; }
int SipEngineImpl::GetPresenceStatus() { return -1; }
SipFriend* SipEngineImpl::AddFriend(const char*) { return nullptr; }
int SipEngineImpl::RemoveFriend(SipFriend*) { return -1; }
SipFriend* SipEngineImpl::FindFriend(const char*) { return nullptr; }
int SipEngineImpl::GetFriendCount() { return 0; }
SipFriend* SipEngineImpl::GetFriend(int) { return nullptr; }

