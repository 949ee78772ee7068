// Member selection (mail recipients).
#pragma once

struct RecordNode;
struct NetDefinition;

constexpr int MAX_MAIL_RECIPIENTS = 16;

int select_members(NetDefinition* net, RecordNode** current,
                   RecordNode* lines, int mode);
