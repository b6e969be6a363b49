#pragma once

class FrmLogin;

// The launcher's upload and download buttons, for a logged-in remote account.
namespace ExchangeCommands {
// Network and connection tests, the user's local papers counted and recounted, then the upload window.
void openUpload(FrmLogin &launcher);
// Network and connection tests, then the remote paper window.
void openDownload(FrmLogin &launcher);
} // namespace ExchangeCommands

// Hands the upload and download buttons to the launcher. Called once at start-up (and by tests).
void registerExchangeCommands();
