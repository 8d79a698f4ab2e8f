<%@ LANGUAGE="VBScript" %>
<%
' The bar chart of values.asp, written in VBScript: values_vbs.asp?v=3,7,5&title=Sales
Dim values, title, numbers(), count, largest, i, n, g, y, k, slot
Dim width, height, leftEdge, bottom, top, x1, x2, y1, img
values = Split(Request.QueryString("v"), ",")
If Request.QueryString("v") = "" Then values = Split("3,7,5,9,4", ",")
title = Request.QueryString("title") & ""
ReDim numbers(23)
count = 0
largest = 1
For i = 0 To UBound(values)
    If count >= 24 Then Exit For
    If IsNumeric(values(i)) Then
        n = CDbl(values(i))
        If n >= 0 Then
            numbers(count) = n
            count = count + 1
            If n > largest Then largest = n
        End If
    End If
Next

' Math.round of the JScript page: halves go up.
Function RoundHalfUp(value)
    RoundHalfUp = Int(value + 0.5)
End Function

width = 480 : height = 300 : leftEdge = 50 : bottom = 260 : top = 50
Set img = Server.CreateObject("qvImage.qvImageObject")
img.CreateObject
img.Width = width
img.Height = height
img.SetGradientStyle 2, "#FFFFFF", "#DCE6F2"
img.SetDrawText leftEdge, 14, title, 14, "Arial", 1, "#1F4E79", "Transparence", 0
For g = 0 To 4
    y = bottom - RoundHalfUp((bottom - top) * g / 4)
    img.SetDrawLine leftEdge, y, width - 20, y, 1, "#B0BCCB"
    img.SetDrawText 8, y - 7, CStr(RoundHalfUp(largest * g / 4 * 10) / 10), 8, "Arial", 0, "#445566", "", 0
Next
slot = 0
If count > 0 Then slot = (width - 20 - leftEdge) / count
For k = 0 To count - 1
    x1 = leftEdge + RoundHalfUp(k * slot + slot * 0.15)
    x2 = leftEdge + RoundHalfUp((k + 1) * slot - slot * 0.15)
    y1 = bottom - RoundHalfUp((bottom - top) * numbers(k) / largest)
    img.SetDrawRectangle x1, y1, x2, bottom, "#4E79A7", 1, "#1F4E79"
    img.SetDrawText x1, bottom + 4, CStr(numbers(k)), 8, "Arial", 0, "#223344", "", 0
Next
img.SetDrawLine leftEdge, bottom, width - 20, bottom, 2, "#1F4E79"
img.SavePngToPage
img.Close
%>
