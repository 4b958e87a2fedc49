/* The member SDK: the account module's client of the member service. Every call returns at
 * once; outcomes arrive as window messages (WM_APP + 1800 to + 1813) posted to the window of
 * this process named at NetSDK_Init. Texts are wide (wchar_t) and stay the caller's.
 * components/member/PROTOCOL.md describes the service, the messages and who frees what. */
#ifndef KELMORIA_COMPONENTS_MEMBER_NETSDK_H_
#define KELMORIA_COMPONENTS_MEMBER_NETSDK_H_

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum THIRD_LOGIN_WAY { THIRD_LOGIN_QQ = 0, THIRD_LOGIN_WECHAT = 1 } THIRD_LOGIN_WAY;

/* What NetSDK_GetUrl made of a page address. */
typedef enum _MSG_BROWSER {
  MSG_BROWSER_NONE = 0,
  MSG_BROWSER_QQ_LOGIN = 1,     /* web sign-in by QQ finished: result text in the buffer */
  MSG_BROWSER_WECHAT_LOGIN = 2, /* web sign-in by WeChat finished: result text in the buffer */
  MSG_BROWSER_VIP_TEXT = 3,     /* VIP text in the buffer */
  MSG_BROWSER_DONE = 5          /* the page is done */
} _MSG_BROWSER;

/* Sizes of the caller's buffers, in characters with the terminating zero. */
enum {
  NETSDK_URL_BUFFER = 512,
  NETSDK_CRYPTO_BUFFER = 1024,
  NETSDK_PARAMETER_MAX = 259 /* characters NetSDK_MakeParameter writes at most */
};

/* Starts the SDK (once; a later call only renames the window results go to). */
void NetSDK_Init(const wchar_t* window_name);
/* Stops the worker, drops the requests not yet sent and frees every result not yet freed. */
void NetSDK_Cleanup(void);

void NetSDK_Login(const wchar_t* email, const wchar_t* password); /* 1802 */
void NetSDK_Register(const wchar_t* email, const wchar_t* password,
                     const wchar_t* email2);                             /* 1801 */
void NetSDK_CheckEmail(const wchar_t* email);                            /* 1809 */
void NetSDK_GetAuth(const wchar_t* email);                               /* 1805 */
void NetSDK_Verfity(const wchar_t* email, const wchar_t* code);          /* 1813 */
void NetSDK_ResetPWD(const wchar_t* email, const wchar_t* new_password); /* 1806 */
void NetSDK_Third_Login(THIRD_LOGIN_WAY way);                            /* 1804 */
void NetSDK_GetUserInfo(const wchar_t* user_id);                         /* 1807 */
void NetSDK_SetUserID(const wchar_t* user_id);
void NetSDK_Signout(const wchar_t* user_id); /* 1803 */
void NetSDK_Pay(const wchar_t* text);

/* Classifies a page address; `buffer` holds NETSDK_URL_BUFFER characters. A binding result
 * posts 1808 and answers MSG_BROWSER_NONE. */
_MSG_BROWSER NetSDK_GetUrl(const wchar_t* url, wchar_t* buffer);
/* The signed member parameter, at most NETSDK_PARAMETER_MAX characters; the empty text
 * when it does not fit `length` characters. */
void NetSDK_MakeParameter(wchar_t* buffer, int length);
/* `text` sealed for the member pages; `buffer` holds NETSDK_CRYPTO_BUFFER characters. */
void NetSDK_GetCrypto(wchar_t* buffer, const wchar_t* text);

/* Readers of a posted result handle: 0 or null for an unknown handle or index. The text
 * is the caller's, to be freed with NetSDK_Free. */
int NetSDK_GetInt(void* handle, int index);
wchar_t* NetSDK_GetParamsW(void* handle, int index);
/* Frees a result handle, a posted text or a text of NetSDK_GetParamsW; unknown values are
 * ignored. */
void NetSDK_Free(void* value);

/* Non-zero when `value` is a handle or posted text not yet freed: a receiver checks a
 * message's text before reading it, since any process may post a number. */
int NetSDK_IsResult(const void* value);

/* Results not yet freed, after those whose window is gone were freed. */
int NetSDK_PendingResults(void);

#ifdef __cplusplus
}
#endif

#endif /* KELMORIA_COMPONENTS_MEMBER_NETSDK_H_ */
