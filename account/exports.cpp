// libAccount.so is kelm_account taken whole; exports.map leaves only NewAccountAPI and
// DeleteAccountAPI visible.
#include "account/account_api.h"
