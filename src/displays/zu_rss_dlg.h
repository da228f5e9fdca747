#pragma once
// The rotary-steerable data dialog.

class CMainFrame;

// Registers "数据查看" and the route of probe reply 24.
void InstallRssDialog(CMainFrame& frame);
