<%@ LANGUAGE="VBScript" %>
<%
' The sample chart of chart.asp, written in VBScript: the same picture, byte
' for byte. chart_vbs.asp?format=bmp sends the bitmap.
Dim img, fill, border, site, x
Set img = Server.CreateObject("qvImage.qvImageObject")
img.CreateObject
img.SetImageQuality 1
img.Width = 400
img.Height = 300
img.SetGradientStyle 2, "BAC4E7", "5166BD"

fill = "94B7EB" : border = "000066"
img.SetDrawRectangle 20, 20, 300, 50, fill, 1, border
img.SetDrawRectangle 20, 200, 300, 230, fill, 1, border
img.SetDrawEllipse 20, 50, 40, 200, fill, 1, border
img.SetDrawEllipse 280, 50, 300, 200, fill, 1, border
img.SetDrawLine 160, 50, 160, 200, 1, border
img.SetDrawLine 40, 125, 280, 125, 1, border
img.SetDrawEllipse 40, 125, 160, 50, fill, 1, border
img.SetDrawEllipse 160, 50, 280, 125, fill, 1, border
img.SetDrawEllipse 40, 125, 160, 200, fill, 1, border
img.SetDrawEllipse 160, 125, 280, 200, fill, 1, border

' An empty background colour draws the text on a transparent background.
img.SetDrawText 70, 26, "qvImage 图像处理组件", 12, "宋体", 1, "CC0000", "", 0
' The credit line: the author and the host of the web site.
site = img.Website
If InStr(site, "://") > 0 Then site = Mid(site, InStr(site, "://") + 3)
If Right(site, 1) = "/" Then site = Left(site, Len(site) - 1)
img.SetDrawText 35, 207, img.Author & " " & site, 10, "宋体", 0, "CC0000", "", 0
img.SetDrawText 70, 80, "性能稳定", 12, "宋体", 0, "CC0000", "", 0
img.SetDrawText 190, 80, "安全可靠", 12, "宋体", 0, "CC0000", "", 0
img.SetDrawText 70, 155, "高速高效", 12, "宋体", 0, "CC0000", "", 0
img.SetDrawText 190, 155, "方便快捷", 12, "宋体", 0, "CC0000", "", 0
img.SetDrawText 380, 20, "qvImage图像处理组件", 12, "宋体", 1, "000080", "", 270
img.SetDrawText 340, 220, "qvImage图像处理组件", 12, "宋体", 1, "000080", "", 90
For x = 20 To 300 Step 40
    img.SetDrawText x, 280, "qvImage", 12, "宋体", 1, "000080", "", 30
Next

If Request.QueryString("format") = "bmp" Then
    img.SaveBmpToPage
Else
    img.SaveJpgToPage 85
End If
img.Close
%>
