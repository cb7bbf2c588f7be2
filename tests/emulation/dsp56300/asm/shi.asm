; SHI: every received word comes back plus one on the next transfer. HCSR,
; HRX and HTX sit at short peripheral addresses that a56 cannot encode; those
; moves are written as words (checked in the tests).
	org	p:$0
	jmp	start
	org	p:$44
	jsr	rxint
	org	p:$100
start	move	#>$001001,y0
	dc	$04C691		; movep y0,x:<<$ffff91 (HCSR: HEN, receive interrupt)
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
rxint	dc	$044E94		; movep x:<<$ffff94,a (HRX)
	move	#>1,y1
	add	y1,a
	dc	$04CE93		; movep a,x:<<$ffff93 (HTX)
	rti
