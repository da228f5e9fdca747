#pragma once
// The decode record dialog.

class CMainFrame;

// Registers "解码数据记录" (32846); the dialog lives as long as the frame.
void InstallCodeLogDialog(CMainFrame& frame);
