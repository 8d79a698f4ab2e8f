<% Option Explicit
Dim a(3), i, s, d, o
Class Point
    Private x_
    Public Y
    Public Default Property Get X()
        X = x_
    End Property
    Public Property Let X(v)
        x_ = v
    End Property
    Sub Class_Initialize() : x_ = 1 : End Sub
End Class
For i = 0 To 3 Step 1 : a(i) = i * 2 ^ i : Next
ReDim Preserve a(5)
Select Case a(1)
Case 2, 4 : s = "even"
Case Else : s = "odd"
End Select
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", Array(1, "two", #1/2/2026#, Null, Empty, True)
For Each i In d : s = s & i & Join(d(i), ",") : Next
Set o = New Point : o.X = 5 : o.Y = o & "!"
On Error Resume Next
Err.Raise vbObjectError + 1, "here", "there"
s = s & Err.Number & Mid(s, 2, 3) & InStr(s, "e") & Replace(s, "e", "E") & FormatNumber(1234.5, 1)
On Error GoTo 0
Do While i < 10 : i = i + 1 : If i Mod 3 = 0 Then Exit Do
Loop
With o : .Y = .X + 1 : End With
%><%= s & o.Y & Left(Now, 0) & CStr(1 / 3) & Hex(-1) & (1 And 3) Xor Not 0 %>
<script runat="server" language="VBScript">
Function F(ByVal n) : If n > 0 Then F = n * F(n - 1) Else F = 1
End Function
</script>
<%= F(5) %>
