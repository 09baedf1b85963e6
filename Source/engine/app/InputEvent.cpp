// Registration of the input enums, values in value order.
#include "engine/app/InputEvent.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_ENUM(kj::KeyCode, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Backspace), KJ_ENUM_VALUE(Tab), KJ_ENUM_VALUE(Enter),
                 KJ_ENUM_VALUE(Shift), KJ_ENUM_VALUE(Control), KJ_ENUM_VALUE(Alt), KJ_ENUM_VALUE(Pause),
                 KJ_ENUM_VALUE(CapsLock), KJ_ENUM_VALUE(Escape), KJ_ENUM_VALUE(Space), KJ_ENUM_VALUE(PageUp),
                 KJ_ENUM_VALUE(PageDown), KJ_ENUM_VALUE(End), KJ_ENUM_VALUE(Home), KJ_ENUM_VALUE(Left),
                 KJ_ENUM_VALUE(Up), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Down), KJ_ENUM_VALUE(PrintScreen),
                 KJ_ENUM_VALUE(Insert), KJ_ENUM_VALUE(Delete), KJ_ENUM_VALUE(Num0), KJ_ENUM_VALUE(Num1),
                 KJ_ENUM_VALUE(Num2), KJ_ENUM_VALUE(Num3), KJ_ENUM_VALUE(Num4), KJ_ENUM_VALUE(Num5),
                 KJ_ENUM_VALUE(Num6), KJ_ENUM_VALUE(Num7), KJ_ENUM_VALUE(Num8), KJ_ENUM_VALUE(Num9), KJ_ENUM_VALUE(A),
                 KJ_ENUM_VALUE(B), KJ_ENUM_VALUE(C), KJ_ENUM_VALUE(D), KJ_ENUM_VALUE(E), KJ_ENUM_VALUE(F),
                 KJ_ENUM_VALUE(G), KJ_ENUM_VALUE(H), KJ_ENUM_VALUE(I), KJ_ENUM_VALUE(J), KJ_ENUM_VALUE(K),
                 KJ_ENUM_VALUE(L), KJ_ENUM_VALUE(M), KJ_ENUM_VALUE(N), KJ_ENUM_VALUE(O), KJ_ENUM_VALUE(P),
                 KJ_ENUM_VALUE(Q), KJ_ENUM_VALUE(R), KJ_ENUM_VALUE(S), KJ_ENUM_VALUE(T), KJ_ENUM_VALUE(U),
                 KJ_ENUM_VALUE(V), KJ_ENUM_VALUE(W), KJ_ENUM_VALUE(X), KJ_ENUM_VALUE(Y), KJ_ENUM_VALUE(Z),
                 KJ_ENUM_VALUE(Numpad0), KJ_ENUM_VALUE(Numpad1), KJ_ENUM_VALUE(Numpad2), KJ_ENUM_VALUE(Numpad3),
                 KJ_ENUM_VALUE(Numpad4), KJ_ENUM_VALUE(Numpad5), KJ_ENUM_VALUE(Numpad6), KJ_ENUM_VALUE(Numpad7),
                 KJ_ENUM_VALUE(Numpad8), KJ_ENUM_VALUE(Numpad9), KJ_ENUM_VALUE(NumpadMultiply),
                 KJ_ENUM_VALUE(NumpadPlus), KJ_ENUM_VALUE(NumpadMinus), KJ_ENUM_VALUE(NumpadDecimal),
                 KJ_ENUM_VALUE(NumpadDivide), KJ_ENUM_VALUE(F1), KJ_ENUM_VALUE(F2), KJ_ENUM_VALUE(F3),
                 KJ_ENUM_VALUE(F4), KJ_ENUM_VALUE(F5), KJ_ENUM_VALUE(F6), KJ_ENUM_VALUE(F7), KJ_ENUM_VALUE(F8),
                 KJ_ENUM_VALUE(F9), KJ_ENUM_VALUE(F10), KJ_ENUM_VALUE(F11), KJ_ENUM_VALUE(F12),
                 KJ_ENUM_VALUE(NumLock), KJ_ENUM_VALUE(ScrollLock), KJ_ENUM_VALUE(Plus), KJ_ENUM_VALUE(Comma),
                 KJ_ENUM_VALUE(Minus), KJ_ENUM_VALUE(Period), KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(kj::GamePadButton, KJ_ENUM_VALUE(A), KJ_ENUM_VALUE(B), KJ_ENUM_VALUE(X), KJ_ENUM_VALUE(Y),
                 KJ_ENUM_VALUE(LeftStick), KJ_ENUM_VALUE(RightStick), KJ_ENUM_VALUE(DirPadUp),
                 KJ_ENUM_VALUE(DirPadDown), KJ_ENUM_VALUE(DirPadLeft), KJ_ENUM_VALUE(DirPadRight),
                 KJ_ENUM_VALUE(LeftShoulder), KJ_ENUM_VALUE(RightShoulder), KJ_ENUM_VALUE(LeftTrigger),
                 KJ_ENUM_VALUE(RightTrigger), KJ_ENUM_VALUE(Start), KJ_ENUM_VALUE(Back), KJ_ENUM_VALUE(Select),
                 KJ_ENUM_VALUE(Power), KJ_ENUM_VALUE(Pause), KJ_ENUM_VALUE(System), KJ_ENUM_VALUE(StickUp),
                 KJ_ENUM_VALUE(StickDown), KJ_ENUM_VALUE(StickLeft), KJ_ENUM_VALUE(StickRight), KJ_ENUM_VALUE(Last));

KJ_REGISTER_ENUM(kj::MouseButton, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Left), KJ_ENUM_VALUE(Right), KJ_ENUM_VALUE(Middle),
                 KJ_ENUM_VALUE(Last));
