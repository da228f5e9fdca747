// The dialog's own texts and ids, shared by the files the dialog is split across.
#pragma once

namespace ravonel_texts {

inline constexpr char kFormatErrorText[] = "数据名称或格式不正确, 请检查名称是否正确, 是否最后一行有回车!";
inline constexpr char kFormatErrorCaption[] = "格式错误";
// Boxes of the serial handlers.
inline constexpr char kSerialCaption[] = "提示";
// Boxes of the TCP handlers without a caption of their own carry the program's name.
inline constexpr char kTcpCaption[] = "Wits";
inline constexpr char kConnectFailedText[] = "未能连接到服务器";
inline constexpr char kSendFailedText[] = "发送数据失败!";
inline constexpr char kSendFailedCaption[] = "Socket发送失败";
inline constexpr char kReceiveFailedText[] = "接收数据失败!";
inline constexpr char kConnectCaption[] = "连接Socket";
inline constexpr char kDisconnectCaption[] = "断开Socket";
inline constexpr int kFailureTimerId = 1;

}  // namespace ravonel_texts
